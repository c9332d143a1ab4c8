// The caller's input waiting for the door: one Enter for CR LF and CR NUL, type-ahead dropped on
// request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razized {

class InputQueue {
 public:
  // Data bytes as they came; the LF or NUL right after a CR is dropped, even when the CR came
  // in an earlier piece.
  void push(std::string_view bytes);
  bool empty() const { return head_ == bytes_.size(); }
  size_t size() const { return bytes_.size() - head_; }
  uint8_t front() const { return static_cast<uint8_t>(bytes_[head_]); }
  uint8_t pop();
  // What is waiting, first byte first.
  std::string_view view() const { return std::string_view(bytes_).substr(head_); }
  void drop(size_t count);
  void clear();

 private:
  std::string bytes_;
  size_t head_ = 0;
  bool afterCr_ = false;
};

}  // namespace razized
