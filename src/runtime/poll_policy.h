// How long an input poll that finds nothing may wait: until the next moment the door's polls
// stand for (the end of the wait after an ESC, of the wait for the final byte after ESC [, of a
// quiet spell), in one wait; without a limit once the door has been quiet a while.
#pragma once

#include <cstdint>

#include "line/connection.h"
#include "term/keys.h"

namespace razized {

// The door polls ESC_WAIT_POLLS times for the byte after an ESC: together they stand for this
// long, waited in the first of them; the rest return at once.
inline constexpr int64_t ESC_WAIT_MICROS = 200'000;
// After ESC [ the door polls once for the final byte: that poll waits this long, which gives a
// sequence split on the line the time to arrive whole.
inline constexpr int64_t FINAL_BYTE_WAIT_MICROS = 20'000;
// A door that has had no input for this long gives back the memory it freed, once, and waits for
// the next thing that can happen (a byte, a hang-up, a stop signal; the host adds the idle and
// time limits) with no timer in between. Before it, too, an empty poll wakes only for those or
// for the end of the quiet spell: a byte ends any wait the moment it arrives.
inline constexpr int64_t SETTLE_MICROS = 2'000'000;
// An escape sequence counts as open for no longer than this, whatever the door does.
inline constexpr int64_t ESCAPE_OPEN_MICROS = 400'000;

class PollPolicy {
 public:
  // The door was handed this byte.
  void delivered(uint8_t byte, int64_t nowMicros);
  // A poll found nothing.
  void emptyPoll() { ++emptyPolls_; }
  // Type-ahead thrown away: no sequence is open any more.
  void reset() { awaiting_ = Awaiting::Key; }
  // How long the next poll that finds nothing waiting may wait: 0 for at once, WAIT_FOREVER
  // once the door has settled.
  int64_t quantumMicros(int64_t nowMicros) const;

 private:
  enum class Awaiting {
    Key,        // any key, however late
    AfterEsc,   // the byte after an ESC
    FinalByte,  // the final byte after ESC [
  };
  Awaiting awaiting_ = Awaiting::Key;
  int64_t since_ = 0;  // when the last byte was handed over
  int emptyPolls_ = 0;
};

}  // namespace razized
