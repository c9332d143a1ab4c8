// The poll waits: the door's counted polls turned into the times they stand for, each one wait.
#include "runtime/poll_policy.h"

#include <algorithm>

namespace razized {

void PollPolicy::delivered(uint8_t byte, int64_t nowMicros) {
  if (byte == 0x1B) {
    awaiting_ = Awaiting::AfterEsc;
  } else if (byte == '[' && awaiting_ == Awaiting::AfterEsc) {
    awaiting_ = Awaiting::FinalByte;
  } else {
    awaiting_ = Awaiting::Key;
  }
  since_ = nowMicros;
  emptyPolls_ = 0;
}

int64_t PollPolicy::quantumMicros(int64_t nowMicros) const {
  int64_t quiet = nowMicros - since_;
  auto until = [quiet](int64_t end) { return std::max<int64_t>(end - quiet, 0); };
  if (awaiting_ == Awaiting::AfterEsc && emptyPolls_ < ESC_WAIT_POLLS &&
      quiet < ESCAPE_OPEN_MICROS) {
    return until(ESC_WAIT_MICROS);
  }
  if (awaiting_ == Awaiting::FinalByte && emptyPolls_ == 0 && quiet < ESCAPE_OPEN_MICROS) {
    return until(FINAL_BYTE_WAIT_MICROS);
  }
  return quiet < SETTLE_MICROS ? SETTLE_MICROS - quiet : WAIT_FOREVER;
}

}  // namespace razized
