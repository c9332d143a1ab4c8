// The outcomes' names and which of them are failures.
#include "check/check_result.h"

#include <array>

namespace razized {

namespace {

struct OutcomeInfo {
  CheckOutcome outcome;
  std::string_view name;
  bool failed;
};

constexpr std::array<OutcomeInfo, CHECK_OUTCOME_COUNT> OUTCOMES = {{
    {CheckOutcome::Answered, "answered", false},
    {CheckOutcome::Silent, "accepted but silent", true},
    {CheckOutcome::Refused, "refused", true},
    {CheckOutcome::TimedOut, "timed out", true},
    {CheckOutcome::Unreachable, "unreachable", true},
    {CheckOutcome::NoSuchHost, "no such host", true},
    {CheckOutcome::NotChecked, "not checked", false},
}};

constexpr bool inEnumOrder() {
  for (size_t i = 0; i < OUTCOMES.size(); ++i) {
    if (static_cast<size_t>(OUTCOMES[i].outcome) != i) return false;
  }
  return true;
}
static_assert(inEnumOrder(), "OUTCOMES is indexed by CheckOutcome");

const OutcomeInfo& infoOf(CheckOutcome outcome) {
  return OUTCOMES[static_cast<size_t>(outcome)];
}

}  // namespace

std::string_view outcomeName(CheckOutcome outcome) {
  return infoOf(outcome).name;
}

bool outcomeFailed(CheckOutcome outcome) {
  return infoOf(outcome).failed;
}

}  // namespace razized
