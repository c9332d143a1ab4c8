// Where a peer's bytes stand in telnet's syntax, as a table of states, and the guard in front of
// libtelnet that never lets compression (COMPRESS2) start: bytes in, the bytes libtelnet may
// parse out, and why the reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace razized {

// What the guard does with a COMPRESS2 subnegotiation (IAC SB COMPRESS2 ... IAC SE), which this
// side never agrees to: libtelnet would inflate every byte after it.
enum class MarkerPolicy : uint8_t {
  Drop,  // take it out and read the bytes after it as they stand
  Stop,  // read nothing from it on
};

// Why the guard stopped the reading.
enum class WireStop : uint8_t {
  None,
  CompressionMarker,       // a COMPRESS2 subnegotiation, under MarkerPolicy::Stop
  OverlongSubnegotiation,  // a subnegotiation longer than the limit
};

// The states of the peer's byte stream, as far as finding a COMPRESS2 subnegotiation needs them.
enum class WireState : uint8_t {
  Data,          // data bytes
  Iac,           // an IAC, held back until the next byte says what it starts
  Option,        // the option byte of a WILL, WONT, DO or DONT
  SbOption,      // IAC SB held back: its option byte comes next
  SbOptionInSb,  // the same inside an open subnegotiation, which libtelnet then ends
  Sb,            // inside a subnegotiation
  SbIac,         // an IAC inside a subnegotiation, held back
  Dropping,      // inside a COMPRESS2 subnegotiation, which never reaches libtelnet
  DroppingIac,   // an IAC inside it
};

class TelnetWire {
 public:
  // subnegotiationLimit: the most bytes of one subnegotiation taken in; 0 leaves the bound to
  // libtelnet's own buffer.
  explicit TelnetWire(MarkerPolicy policy, size_t subnegotiationLimit = 0);

  // Bytes from the peer, as they came: what libtelnet may parse is appended to out. An IAC or
  // IAC SB that a chunk ends with is held back until the next bytes say what it starts. Returns
  // how many bytes were taken: all of them, unless one stopped the reading (that byte and every
  // later one are refused; see stopped()).
  size_t screen(std::string_view bytes, std::string& out);

  WireState state() const { return state_; }
  WireStop stopped() const { return stop_; }
  // COMPRESS2 subnegotiations taken out under MarkerPolicy::Drop since the last call.
  size_t takeDroppedMarkers();

 private:
  bool feed(uint8_t byte, std::string& out);

  MarkerPolicy policy_;
  size_t subnegotiationLimit_;
  WireState state_ = WireState::Data;
  WireStop stop_ = WireStop::None;
  size_t subnegotiation_ = 0;  // bytes of the open subnegotiation so far
  size_t droppedMarkers_ = 0;
};

// What a stop means, for a log or a report ("began compressing its output unasked").
std::string wireStopText(WireStop stop, size_t subnegotiationLimit);
// The log's words for a dropped marker: "<peer> sent a COMPRESS2 marker unasked; ignored".
std::string droppedMarkerText(std::string_view peer);

}  // namespace razized
