// The guard's table of states: for each state, rows of byte ranges, what is done with the byte
// and the state that follows.
#include "telnet/telnet_wire.h"

#include <array>
#include <span>

namespace razized {

namespace {

constexpr uint8_t SE = 240;
constexpr uint8_t GA = 249;
constexpr uint8_t SB = 250;
constexpr uint8_t WILL = 251;
constexpr uint8_t DONT = 254;
constexpr uint8_t IAC = 255;
constexpr uint8_t COMPRESS2 = 86;

enum class Act : uint8_t {
  Pass,         // the byte goes on
  Hold,         // kept back: the state says what it was (an IAC, or IAC SB)
  PassIac,      // the held IAC goes on, then the byte
  OpenSb,       // the held IAC SB goes on with this option byte: a subnegotiation begins
  PassSb,       // a byte of the subnegotiation goes on, and counts toward its limit
  PassSbIac,    // IAC IAC inside it: one 0xFF of its data
  Marker,       // a COMPRESS2 subnegotiation begins
  CloseMarker,  // the same where libtelnet has one open, which IAC SE ends for it first
  Drop,         // the byte never reaches libtelnet
};

struct Row {
  uint8_t first;
  uint8_t last;
  Act act;
  WireState next;
};

using S = WireState;

constexpr Row DATA[] = {
    {0x00, IAC - 1, Act::Pass, S::Data},
    {IAC, IAC, Act::Hold, S::Iac},
};
constexpr Row AFTER_IAC[] = {
    {0x00, GA, Act::PassIac, S::Data},  // SE out of place, NOP, AYT, ...: one command
    {SB, SB, Act::Hold, S::SbOption},
    {WILL, DONT, Act::PassIac, S::Option},
    {IAC, IAC, Act::PassIac, S::Data},  // IAC IAC: the data byte 0xFF
};
constexpr Row OPTION[] = {
    {0x00, 0xFF, Act::Pass, S::Data},
};
constexpr Row SB_OPTION[] = {
    {0x00, COMPRESS2 - 1, Act::OpenSb, S::Sb},
    {COMPRESS2, COMPRESS2, Act::Marker, S::Dropping},
    {COMPRESS2 + 1, 0xFF, Act::OpenSb, S::Sb},
};
constexpr Row SB_OPTION_IN_SB[] = {
    {0x00, COMPRESS2 - 1, Act::OpenSb, S::Sb},
    {COMPRESS2, COMPRESS2, Act::CloseMarker, S::Dropping},
    {COMPRESS2 + 1, 0xFF, Act::OpenSb, S::Sb},
};
constexpr Row IN_SB[] = {
    {0x00, IAC - 1, Act::PassSb, S::Sb},
    {IAC, IAC, Act::Hold, S::SbIac},
};
// IAC SE ends the subnegotiation; any other command ends it too (libtelnet reads the command
// after it), and IAC SB opens a new one.
constexpr Row SB_IAC[] = {
    {0x00, GA, Act::PassIac, S::Data},
    {SB, SB, Act::Hold, S::SbOptionInSb},
    {WILL, DONT, Act::PassIac, S::Option},
    {IAC, IAC, Act::PassSbIac, S::Sb},
};
constexpr Row DROPPING[] = {
    {0x00, IAC - 1, Act::Drop, S::Dropping},
    {IAC, IAC, Act::Drop, S::DroppingIac},
};
// libtelnet never saw the dropped subnegotiation begin, so a command that ends it is read as a
// command outside one.
constexpr Row DROPPING_IAC[] = {
    {0x00, SE - 1, Act::PassIac, S::Data}, {SE, SE, Act::Drop, S::Data},
    {SE + 1, GA, Act::PassIac, S::Data},   {SB, SB, Act::Hold, S::SbOption},
    {WILL, DONT, Act::PassIac, S::Option}, {IAC, IAC, Act::Drop, S::Dropping},
};

// In the order of WireState.
constexpr std::array<std::span<const Row>, 9> TABLE = {
    DATA, AFTER_IAC, OPTION, SB_OPTION, SB_OPTION_IN_SB, IN_SB, SB_IAC, DROPPING, DROPPING_IAC,
};

// Every state's rows cover the bytes 0 to 255 once, in order.
constexpr bool coversEveryByte(std::span<const Row> rows) {
  int next = 0;
  for (const Row& row : rows) {
    if (row.first != next || row.last < row.first) return false;
    next = row.last + 1;
  }
  return next == 256;
}

constexpr bool everyStateCovered() {
  for (std::span<const Row> rows : TABLE) {
    if (!coversEveryByte(rows)) return false;
  }
  return true;
}
static_assert(everyStateCovered());
static_assert(static_cast<size_t>(WireState::DroppingIac) + 1 == TABLE.size());

const Row& rowFor(WireState state, uint8_t byte) {
  for (const Row& row : TABLE[static_cast<size_t>(state)]) {
    if (byte <= row.last) return row;
  }
  return TABLE[0][0];  // unreachable: every state covers every byte
}

}  // namespace

TelnetWire::TelnetWire(MarkerPolicy policy, size_t subnegotiationLimit)
    : policy_(policy), subnegotiationLimit_(subnegotiationLimit) {}

size_t TelnetWire::screen(std::string_view bytes, std::string& out) {
  size_t taken = 0;
  for (char c : bytes) {
    if (!feed(static_cast<uint8_t>(c), out)) break;
    ++taken;
  }
  return taken;
}

bool TelnetWire::feed(uint8_t byte, std::string& out) {
  if (stop_ != WireStop::None) return false;
  const Row& row = rowFor(state_, byte);
  const char c = static_cast<char>(byte);
  switch (row.act) {
    case Act::Pass:
      out += c;
      break;
    case Act::Hold:
    case Act::Drop:
      break;
    case Act::PassIac:
      out += {static_cast<char>(IAC), c};
      break;
    case Act::OpenSb:
      out += {static_cast<char>(IAC), static_cast<char>(SB), c};
      subnegotiation_ = 0;
      break;
    case Act::PassSb:
    case Act::PassSbIac:
      if (subnegotiationLimit_ > 0 && ++subnegotiation_ > subnegotiationLimit_) {
        stop_ = WireStop::OverlongSubnegotiation;
        return false;
      }
      if (row.act == Act::PassSbIac) out += static_cast<char>(IAC);
      out += c;
      break;
    case Act::CloseMarker:
    case Act::Marker:
      if (policy_ == MarkerPolicy::Stop) {
        stop_ = WireStop::CompressionMarker;
        return false;
      }
      if (row.act == Act::CloseMarker) out += {static_cast<char>(IAC), static_cast<char>(SE)};
      ++droppedMarkers_;
      break;
  }
  state_ = row.next;
  return true;
}

size_t TelnetWire::takeDroppedMarkers() {
  size_t n = droppedMarkers_;
  droppedMarkers_ = 0;
  return n;
}

std::string wireStopText(WireStop stop, size_t subnegotiationLimit) {
  switch (stop) {
    case WireStop::None:
      return "";
    case WireStop::CompressionMarker:
      return "began compressing its output unasked";
    case WireStop::OverlongSubnegotiation:
      return "sent a telnet subnegotiation of more than " + std::to_string(subnegotiationLimit) +
             " bytes";
  }
  return "";
}

std::string droppedMarkerText(std::string_view peer) {
  return std::string(peer) + " sent a COMPRESS2 marker unasked; ignored";
}

}  // namespace razized
