// One board's answer, without I/O: bytes from the board in; telnet refusals, the cursor
// position and the first line of text out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "check/banner_reader.h"
#include "telnet/telnet_link.h"

namespace razized {

// The most that is read from one board.
inline constexpr size_t PROBE_BYTE_LIMIT = 64 * 1024;
// The longest telnet subnegotiation taken in; a longer one ends the reading.
inline constexpr size_t SUBNEGOTIATION_LIMIT = 4096;

class ProbeSession {
 public:
  explicit ProbeSession(size_t byteLimit = PROBE_BYTE_LIMIT);
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  // Bytes as they came from the board. Every telnet option it offers or asks for is refused.
  // Bytes after the reading has finished are ignored; so are the bytes from the one on that the
  // telnet layer stops at (see stopReason).
  void receive(std::string_view bytes);
  // The bytes to send to the board, taken out.
  std::string takeOutgoing();
  bool hasOutgoing() const { return link_.hasOutgoing(); }

  // Nothing more is worth reading: a line of text is in, the byte limit is reached, or the
  // board did something that ends the reading (see stopReason).
  bool finished() const { return banner_.haveLine() || !stopReason_.empty(); }
  size_t bytesReceived() const { return received_; }
  std::string firstLine() const { return banner_.firstLine(); }
  // Why the reading ended before a line of text came; empty when it did not.
  const std::string& stopReason() const { return stopReason_; }
  // True if the telnet parser ever began to inflate: it must not (the fuzzer watches this).
  bool inflated() const { return link_.inflated(); }

 private:
  void takeData(std::string_view data);

  TelnetLink link_;
  size_t byteLimit_;
  size_t received_ = 0;
  BannerReader banner_;
  std::string stopReason_;
};

}  // namespace razized
