// The poll quanta: an escape sequence open after an ESC went by, a door idle, or at rest.
#include "runtime/poll_policy.h"

namespace razized {

void PollPolicy::delivered(uint8_t byte, int64_t nowMicros) {
  // Any byte after the ESC closes the short wait. After ESC [ the door polls only once for
  // the final byte: that poll waits the idle quantum, which gives a sequence split on the line
  // the time to arrive whole.
  escapeOpen_ = byte == 0x1B;
  since_ = nowMicros;
  emptyPolls_ = 0;
}

int64_t PollPolicy::quantumMicros(int64_t nowMicros) const {
  bool waitingAfterEsc =
      escapeOpen_ && emptyPolls_ < ESC_WAIT_POLLS && nowMicros - since_ < ESCAPE_OPEN_MICROS;
  if (waitingAfterEsc) return ESCAPE_QUANTUM_MICROS;
  return nowMicros - since_ < SETTLE_MICROS ? IDLE_QUANTUM_MICROS : WAIT_FOREVER;
}

}  // namespace razized
