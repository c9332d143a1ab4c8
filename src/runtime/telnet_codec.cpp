// Telnet on libtelnet: the option table, the event handler, escaping; no I/O of its own.
#include "runtime/telnet_codec.h"

#include <libtelnet.h>

namespace razized {

namespace {

// What we agree to: echo, suppress-go-ahead and binary, both ways where it makes sense.
// Everything else the peer asks for is refused, once (libtelnet keeps the option states, so
// a refusal never loops).
const telnet_telopt_t OPTIONS[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec() : telnet_(telnet_init(OPTIONS, &TelnetCodec::onEvent, 0, this)) {}

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::receive(std::string_view bytes, std::string& data) {
  data_ = &data;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = nullptr;
}

void TelnetCodec::send(std::string_view data) {
  telnet_send(telnet_, data.data(), data.size());
}

void TelnetCodec::negotiateCharacterMode() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

std::string TelnetCodec::takeOutgoing() {
  std::string out;
  out.swap(outgoing_);
  return out;
}

std::string TelnetCodec::takeError() {
  std::string out;
  out.swap(error_);
  return out;
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (data_ != nullptr) data_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      outgoing_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_ERROR:
    case TELNET_EV_WARNING:
      if (error_.empty()) error_ = event.error.msg != nullptr ? event.error.msg : "telnet error";
      break;
    default:
      break;  // commands, negotiation and subnegotiations never reach the door
  }
}

}  // namespace razized
