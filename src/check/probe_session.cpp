// The probe's protocol: libtelnet with every option refused, a guard that never lets
// compression start, and the banner reader on the data.
#include "check/probe_session.h"

#include <libtelnet.h>

namespace razized {

namespace {

// No option is agreed to: libtelnet answers every WILL with DONT and every DO with WONT, once.
const telnet_telopt_t NO_OPTIONS[] = {{-1, 0, 0}};

constexpr unsigned char IAC = 255;

}  // namespace

ProbeSession::ProbeSession(size_t byteLimit)
    : link_(NO_OPTIONS, {[this](std::string_view data) { takeData(data); },
                         {},
                         [this] {
                           // The guard stops every stream before this could happen; should it
                           // still, read no more.
                           inflated_ = true;
                           if (stopReason_.empty())
                             stopReason_ = "began compressing its output unasked";
                         }}),
      byteLimit_(byteLimit) {}

ProbeSession::~ProbeSession() = default;

void ProbeSession::receive(std::string_view bytes) {
  // A byte at a time, so that the reading ends at the very byte that ends it, however the
  // bytes came in pieces; a board sends little enough for that to cost nothing.
  for (char c : bytes) {
    if (finished() || !link_.valid()) return;
    if (received_ >= byteLimit_) break;
    if (!passes(static_cast<unsigned char>(c))) return;
    ++received_;
    link_.receive(std::string_view(&c, 1));
  }
  if (received_ >= byteLimit_ && !finished()) {
    stopReason_ = "sent " + std::to_string(byteLimit_) + " bytes without a line of text";
  }
}

bool ProbeSession::passes(unsigned char byte) {
  // A byte after IAC inside a subnegotiation that is neither SE nor IAC ends it, and is read
  // as a command of its own (as the parser does).
  if (wire_ == Wire::SbDataIac && byte != TELNET_SE && byte != IAC) wire_ = Wire::Iac;
  switch (wire_) {
    case Wire::Data:
      if (byte == IAC) wire_ = Wire::Iac;
      break;
    case Wire::Iac:
      if (byte == TELNET_SB) {
        wire_ = Wire::SbOption;
      } else if (byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO ||
                 byte == TELNET_DONT) {
        wire_ = Wire::Negotiation;
      } else {
        wire_ = Wire::Data;
      }
      break;
    case Wire::Negotiation:
      wire_ = Wire::Data;
      break;
    case Wire::SbOption:
      if (byte == TELNET_TELOPT_COMPRESS2) {
        // Everything after this subnegotiation would be compressed. It was refused, so the
        // board is not speaking telnet as agreed: stop before the parser would inflate.
        stopReason_ = "began compressing its output unasked";
        return false;
      }
      subnegotiation_ = 0;
      wire_ = Wire::SbData;
      break;
    case Wire::SbData:
      if (byte == IAC) {
        wire_ = Wire::SbDataIac;
      } else if (++subnegotiation_ > SUBNEGOTIATION_LIMIT) {
        stopReason_ = "sent a telnet subnegotiation of more than " +
                      std::to_string(SUBNEGOTIATION_LIMIT) + " bytes";
        return false;
      }
      break;
    case Wire::SbDataIac:
      if (byte == TELNET_SE) {
        wire_ = Wire::Data;
      } else {
        wire_ = Wire::SbData;  // IAC IAC: one 0xFF of the subnegotiation's data
        ++subnegotiation_;
      }
      break;
  }
  return true;
}

std::string ProbeSession::takeOutgoing() {
  return link_.takeOutgoing();
}

// Negotiation is answered by libtelnet itself; the data goes to the banner reader, whose answers
// (a cursor position) go back to the board.
void ProbeSession::takeData(std::string_view data) {
  std::string answers;
  banner_.feed(data, answers);
  if (!answers.empty()) link_.send(answers);
}

}  // namespace razized
