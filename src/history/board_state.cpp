// The states of a checked board.
#include "history/board_state.h"

namespace razized {

// Works out a board's state from its check counts and failure times alone, the first matching case
// winning, and gives each state its wording.
BoardState boardState(const CheckSummary& summary, int days) {
  if (summary.checks == 0) {
    return summary.notChecked > 0 ? BoardState::NotCheckable : BoardState::NeverChecked;
  }
  if (summary.failuresSinceAnswer == 0) return BoardState::Up;
  bool longEnough = summary.firstFailure && summary.lastFailure &&
                    *summary.lastFailure - *summary.firstFailure >= days * SECONDS_PER_DAY;
  // With days at 30, two failures 30 days apart are long enough but too few, so Down; a third
  // failure after them makes it Gone.
  if (summary.failuresSinceAnswer >= GONE_AFTER_FAILURES && longEnough) return BoardState::Gone;
  return BoardState::Down;
}

std::string_view boardStateName(BoardState state) {
  switch (state) {
    case BoardState::NeverChecked:
      return "never checked";
    case BoardState::NotCheckable:
      return "not checked";
    case BoardState::Up:
      return "up";
    case BoardState::Down:
      return "down";
    case BoardState::Gone:
      return "gone";
  }
  // Reached only by a value that is no enumerator, such as one made by a cast.
  return "?";
}

}  // namespace razized
