// The probe's protocol: the telnet layer refusing every option and stopping where a board would
// break its framing, and the banner reader on the data.
#include "check/probe_session.h"

namespace razized {

ProbeSession::ProbeSession(size_t byteLimit)
    : link_({TelnetRole::Refuser, MarkerPolicy::Stop, SUBNEGOTIATION_LIMIT, "the board"},
            {[this](std::string_view data) { takeData(data); }, {}}),
      byteLimit_(byteLimit) {}

ProbeSession::~ProbeSession() = default;

void ProbeSession::receive(std::string_view bytes) {
  // A byte at a time, so that the reading ends at the very byte that ends it, however the
  // bytes came in pieces; a board sends little enough for that to cost nothing.
  for (char c : bytes) {
    if (finished() || !link_.valid()) return;
    if (received_ >= byteLimit_) break;
    if (!link_.receive(std::string_view(&c, 1))) {
      stopReason_ = link_.stopReason();
      return;
    }
    ++received_;
  }
  if (received_ >= byteLimit_ && !finished()) {
    stopReason_ = "sent " + std::to_string(byteLimit_) + " bytes without a line of text";
  }
}

std::string ProbeSession::takeOutgoing() {
  return link_.takeOutgoing();
}

// Negotiation is answered by the telnet layer itself; the data goes to the banner reader, whose
// answers (a cursor position) go back to the board.
void ProbeSession::takeData(std::string_view data) {
  std::string answers;
  banner_.feed(data, answers);
  if (!answers.empty()) link_.send(answers);
}

}  // namespace razized
