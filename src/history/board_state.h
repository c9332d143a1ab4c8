// A board's state from its checks: up, down or gone, and when a down board counts as gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace razized {

// What the history knows of one board's checks since it last came into the list (an add, an
// import or a restore of a board with its key starts it afresh).
struct CheckSummary {
  int checks = 0;                       // checks that answered or failed
  int notChecked = 0;                   // runs that did not check it (no address, the policy)
  std::optional<int64_t> lastAnswer;    // the last check that answered
  int failuresSinceAnswer = 0;          // failed checks after it (or all of them, if none)
  std::optional<int64_t> firstFailure;  // the first of those
  std::optional<int64_t> lastFailure;   // the last of those
};

enum class BoardState {
  NeverChecked,  // no check has reached it yet
  NotCheckable,  // every run passed it by: a phone number, no usable address, the policy
  Up,            // its last check answered
  Down,          // its last check failed
  Gone,          // it failed every check for at least the given days, three checks at least
};

inline constexpr int64_t SECONDS_PER_DAY = 24 * 60 * 60;
// A board is never gone on fewer failed checks than this, however far apart they are.
inline constexpr int GONE_AFTER_FAILURES = 3;

// The state, gone once the failed checks since the last answer span days days or more: time
// that checks covered, so that a pause in checking never makes a board gone by itself.
BoardState boardState(const CheckSummary& summary, int days);

// "up", "down", "gone", "not checked", "never checked".
std::string_view boardStateName(BoardState state);

}  // namespace razized
