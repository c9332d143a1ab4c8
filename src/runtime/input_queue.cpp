// The input queue: a fixed ring, so taking a byte costs the same however much waits, and the
// CR LF / CR NUL rule on the way in.
#include "runtime/input_queue.h"

#include "fatal/fatal.h"

namespace razized {

namespace {

constexpr size_t MASK = TYPE_AHEAD_BYTES - 1;
static_assert((TYPE_AHEAD_BYTES & MASK) == 0, "the ring's size is a power of two");

}  // namespace

size_t InputQueue::push(std::string_view bytes) {
  size_t dropped = 0;
  for (char c : bytes) {
    if (afterCr_ && (c == '\n' || c == '\0')) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    if (count_ == TYPE_AHEAD_BYTES) {
      ++dropped;
      continue;
    }
    store_[(head_ + count_) & MASK] = static_cast<uint8_t>(c);
    ++count_;
  }
  if (count_ > TYPE_AHEAD_BYTES) fatal("the input queue holds more than its bound");
  return dropped;
}

uint8_t InputQueue::front() const {
  if (count_ == 0) fatal("the first byte of an empty input queue was asked for");
  return store_[head_];
}

uint8_t InputQueue::pop() {
  uint8_t byte = front();
  drop(1);
  return byte;
}

std::string InputQueue::peek(size_t count) const {
  std::string out;
  for (size_t i = 0; i < count && i < count_; ++i) {
    out += static_cast<char>(store_[(head_ + i) & MASK]);
  }
  return out;
}

void InputQueue::drop(size_t count) {
  if (count > count_) fatal("more bytes dropped than the input queue holds");
  head_ = (head_ + count) & MASK;
  count_ -= count;
}

void InputQueue::clear() {
  head_ = 0;
  count_ = 0;
}

}  // namespace razized
