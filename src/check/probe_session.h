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
  // Bytes after the reading has finished are ignored.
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
  bool inflated() const { return inflated_; }

 private:
  // Where the telnet parser stands, tracked byte for byte so that the start of compression is
  // seen before the parser would act on it.
  enum class Wire { Data, Iac, Negotiation, SbOption, SbData, SbDataIac };
  // Follows one byte through the telnet framing. False for a byte that would start compression
  // or overflow a subnegotiation: it must not reach the parser (stopReason_ is then set).
  bool passes(unsigned char byte);
  void takeData(std::string_view data);

  TelnetLink link_;
  size_t byteLimit_;
  size_t received_ = 0;
  Wire wire_ = Wire::Data;
  size_t subnegotiation_ = 0;
  BannerReader banner_;
  std::string stopReason_;
  bool inflated_ = false;
};

}  // namespace razized
