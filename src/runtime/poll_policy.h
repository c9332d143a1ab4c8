// How long an input poll that finds nothing may wait: short while an escape sequence is open,
// longer when the door is idle, and without a limit once it has been idle a while.
#pragma once

#include <cstdint>

#include "line/connection.h"
#include "term/keys.h"

namespace razized {

// While the door waits for the byte after an ESC it polls back to back, ESC_WAIT_POLLS times:
// each empty poll then waits this long, so that whole wait lasts about a quarter of a second.
inline constexpr int64_t ESCAPE_QUANTUM_MICROS = 200;
// Any other empty poll: the door wakes at most about 50 times a second while nobody types.
inline constexpr int64_t IDLE_QUANTUM_MICROS = 20000;
// A door that has had no input for this long waits for the next thing that can happen (a byte,
// a hang-up, a stop signal; the host adds the idle and time limits), with no timer in between:
// an idle node costs nothing. A byte still ends the wait the moment it arrives, so this costs a
// caller nothing.
inline constexpr int64_t SETTLE_MICROS = 2'000'000;
// An escape sequence counts as open for no longer than this, whatever the door does.
inline constexpr int64_t ESCAPE_OPEN_MICROS = 400000;

class PollPolicy {
 public:
  // The door was handed this byte.
  void delivered(uint8_t byte, int64_t nowMicros);
  // A poll found nothing.
  void emptyPoll() { ++emptyPolls_; }
  // Type-ahead thrown away: no sequence is open any more.
  void reset() { escapeOpen_ = false; }
  // How long the next poll that finds nothing waiting may wait; WAIT_FOREVER once settled.
  int64_t quantumMicros(int64_t nowMicros) const;

 private:
  bool escapeOpen_ = false;
  int64_t since_ = 0;
  int emptyPolls_ = 0;
};

}  // namespace razized
