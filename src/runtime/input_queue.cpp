// The input queue: a string with a read position, and the CR LF / CR NUL rule on the way in.
#include "runtime/input_queue.h"

namespace razized {

void InputQueue::push(std::string_view bytes) {
  for (char c : bytes) {
    if (afterCr_ && (c == '\n' || c == '\0')) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    bytes_ += c;
  }
}

uint8_t InputQueue::pop() {
  uint8_t byte = front();
  drop(1);
  return byte;
}

void InputQueue::drop(size_t count) {
  head_ += count < size() ? count : size();
  if (head_ == bytes_.size()) {
    bytes_.clear();
    head_ = 0;
  } else if (head_ > 4096) {
    bytes_.erase(0, head_);
    head_ = 0;
  }
}

void InputQueue::clear() {
  bytes_.clear();
  head_ = 0;
}

}  // namespace razized
