// libtelnet behind the guard, the option table of each role, and the answers a terminal gives.
#include "telnet/telnet_link.h"

#include <libtelnet.h>

namespace razized {

namespace {

// The options each role agrees to: {option, what this side does when asked (WILL or WONT),
// what it lets the peer do (DO or DONT)}. Every other option the peer asks for is refused,
// once: libtelnet keeps the option states, so a refusal never loops.
const telnet_telopt_t SERVER_OPTIONS[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
const telnet_telopt_t NO_OPTIONS[] = {{-1, 0, 0}};
const telnet_telopt_t TERMINAL_OPTIONS[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},  {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

const telnet_telopt_t* optionsOf(TelnetRole role) {
  switch (role) {
    case TelnetRole::Server:
      return SERVER_OPTIONS;
    case TelnetRole::Refuser:
      return NO_OPTIONS;
    case TelnetRole::Terminal:
      return TERMINAL_OPTIONS;
  }
  return NO_OPTIONS;
}

}  // namespace

TelnetLink::TelnetLink(TelnetSettings settings, Handlers handlers)
    : settings_(settings),
      handlers_(std::move(handlers)),
      wire_(settings.onMarker, settings.subnegotiationLimit),
      telnet_(telnet_init(optionsOf(settings.role), &TelnetLink::onEvent, 0, this)) {}

TelnetLink::~TelnetLink() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

bool TelnetLink::receive(std::string_view bytes) {
  if (telnet_ == nullptr || !stopReason_.empty()) return false;
  screened_.clear();
  size_t taken = wire_.screen(bytes, screened_);
  if (wire_.takeDroppedMarkers() > 0 && handlers_.error) {
    handlers_.error(droppedMarkerText(settings_.peer));
  }
  if (!screened_.empty()) telnet_recv(telnet_, screened_.data(), screened_.size());
  if (taken < bytes.size() && stopReason_.empty()) {
    stop(wireStopText(wire_.stopped(), settings_.subnegotiationLimit));
  }
  return stopReason_.empty();
}

void TelnetLink::send(std::string_view data) {
  if (telnet_ != nullptr && !data.empty()) telnet_send(telnet_, data.data(), data.size());
}

void TelnetLink::sendTyped(std::string_view keys) {
  if (sendsBinary_) {
    send(keys);
    return;
  }
  size_t from = 0;
  for (size_t at = 0; at < keys.size(); ++at) {
    if (keys[at] != '\r') continue;
    send(keys.substr(from, at + 1 - from));
    send(std::string_view("\0", 1));
    from = at + 1;
  }
  send(keys.substr(from));
}

void TelnetLink::offerCharacterMode() {
  negotiate(TELNET_WILL, TELNET_TELOPT_ECHO);
  negotiate(TELNET_WILL, TELNET_TELOPT_SGA);
  negotiate(TELNET_DO, TELNET_TELOPT_SGA);
  negotiate(TELNET_WILL, TELNET_TELOPT_BINARY);
  negotiate(TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetLink::negotiate(unsigned char command, unsigned char option) {
  if (telnet_ != nullptr) telnet_negotiate(telnet_, command, option);
}

std::string TelnetLink::takeOutgoing() {
  std::string out;
  out.swap(outgoing_);
  return out;
}

void TelnetLink::stop(std::string reason) {
  if (stopReason_.empty()) stopReason_ = std::move(reason);
}

void TelnetLink::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLink*>(self)->handle(*event);
}

void TelnetLink::handle(const telnet_event_t& event) {
  const bool terminal = settings_.role == TelnetRole::Terminal;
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
      // The guard stops every stream before this could happen; should it still, read no more.
      inflated_ = true;
      stop(wireStopText(WireStop::CompressionMarker, 0));
      break;
    case TELNET_EV_DO:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) sendsBinary_ = true;
      if (terminal && event.neg.telopt == TELNET_TELOPT_NAWS) {
        const char size[4] = {0, static_cast<char>(TERMINAL_COLUMNS), 0,
                              static_cast<char>(TERMINAL_ROWS)};
        telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
      }
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) sendsBinary_ = false;
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_ECHO) peerEchoes_ = true;
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_ECHO) peerEchoes_ = false;
      break;
    case TELNET_EV_TTYPE:
      if (terminal && event.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet_, TERMINAL_TYPE);
      break;
    default:
      break;  // other commands and subnegotiations are libtelnet's own business
  }
}

}  // namespace razized
