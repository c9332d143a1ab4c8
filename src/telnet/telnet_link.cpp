// libtelnet's parser and its events, with no I/O of its own.
#include "telnet/telnet_link.h"

#include <libtelnet.h>

namespace razized {

TelnetLink::TelnetLink(const telnet_telopt_t* options, Handlers handlers)
    : handlers_(std::move(handlers)),
      telnet_(telnet_init(options, &TelnetLink::onEvent, 0, this)) {}

TelnetLink::~TelnetLink() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetLink::receive(std::string_view bytes) {
  if (telnet_ != nullptr && !bytes.empty()) telnet_recv(telnet_, bytes.data(), bytes.size());
}

void TelnetLink::send(std::string_view data) {
  if (telnet_ != nullptr) telnet_send(telnet_, data.data(), data.size());
}

void TelnetLink::negotiate(unsigned char command, unsigned char option) {
  if (telnet_ != nullptr) telnet_negotiate(telnet_, command, option);
}

std::string TelnetLink::takeOutgoing() {
  std::string out;
  out.swap(outgoing_);
  return out;
}

void TelnetLink::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLink*>(self)->handle(*event);
}

void TelnetLink::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (handlers_.data) handlers_.data(std::string_view(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_SEND:
      outgoing_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_ERROR:
    case TELNET_EV_WARNING:
      if (handlers_.error)
        handlers_.error(event.error.msg != nullptr ? event.error.msg : "telnet error");
      break;
    case TELNET_EV_COMPRESS:
      if (handlers_.compress) handlers_.compress();
      break;
    default:
      break;  // commands, negotiation and subnegotiations are libtelnet's own business
  }
}

}  // namespace razized
