// The caller's input waiting for the door: a bounded ring, one Enter for CR LF and CR NUL,
// type-ahead dropped on request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace razized {

// Bytes held for the door at most. Type-ahead of a few KiB is more than any caller types; a
// caller who sends more while the door is busy (an animation, a delay) is flooding, and what
// does not fit is dropped. A power of two.
inline constexpr size_t TYPE_AHEAD_BYTES = 4096;

class InputQueue {
 public:
  // Data bytes as they came; the LF or NUL right after a CR is dropped, even when the CR came
  // in an earlier piece. Returns how many bytes did not fit and were dropped.
  size_t push(std::string_view bytes);
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // The first byte waiting; there must be one.
  uint8_t front() const;
  uint8_t pop();
  // Up to count of the waiting bytes, first byte first, copied out.
  std::string peek(size_t count) const;
  // Drops count of the waiting bytes; never more than are waiting.
  void drop(size_t count);
  void clear();

 private:
  std::array<uint8_t, TYPE_AHEAD_BYTES> store_{};
  size_t head_ = 0;
  size_t count_ = 0;
  bool afterCr_ = false;
};

}  // namespace razized
