// Which boards a prune takes: only those gone for the days given, on a table of summaries.
#include "check/prune_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace razized {
namespace {

// Checks goneBoards() and goneBoardLines() on hand-built values, with no list file or history on
// disk. Each row of CASES pairs a summary with whether thirty days should take its board. The
// first test turns the rows into a list image and a parallel vector of summaries, so a record and
// its summary share one index. The second fixes the exact text printed for the boards taken.
constexpr int64_t DAY = SECONDS_PER_DAY;
constexpr int64_t START = 1'700'000'000;

// A given lastAnswer counts as one more check: failing(31, 30, START - DAY) has 32 checks, 31 of
// them failures since the answer.
CheckSummary failing(int failures, int64_t spanDays, std::optional<int64_t> lastAnswer = {}) {
  CheckSummary summary;
  summary.checks = failures + (lastAnswer ? 1 : 0);
  summary.lastAnswer = lastAnswer;
  summary.failuresSinceAnswer = failures;
  summary.firstFailure = START;
  summary.lastFailure = START + spanDays * DAY;
  return summary;
}

struct PruneCase {
  const char* name;
  CheckSummary summary;
  bool gone;  // with 30 days
};

CheckSummary up() {
  CheckSummary summary;
  summary.checks = 40;
  summary.lastAnswer = START;
  return summary;
}
CheckSummary phoneOnly() {
  CheckSummary summary;
  summary.notChecked = 40;
  return summary;
}

// Both limits are tried from just below: failing(29, 29) has checks enough but is a day short,
// failing(2, 40) has the days but one check too few.
const PruneCase CASES[] = {
    {"NeverChecked", CheckSummary{}, false},
    {"NotCheckable", phoneOnly(), false},
    {"Up", up(), false},
    {"DownForLessThanTheDays", failing(29, 29), false},
    {"ThirtyDaysButTwoChecks", failing(2, 40), false},
    {"GoneThreeChecksThirtyDays", failing(3, 30), true},
    {"GoneSinceItLastAnswered", failing(31, 30, START - DAY), true},
};

TEST(GoneBoards, TakesOnlyTheBoardsGoneForTheDays) {
  ListImage image;
  std::vector<CheckSummary> summaries;
  for (const PruneCase& c : CASES) {
    ListRecord record;
    record.whole.fields[0] = c.name;
    record.board = record.whole;
    image.records.push_back(record);
    summaries.push_back(c.summary);
  }
  std::vector<GoneBoard> gone = goneBoards(image, summaries, 30);
  std::vector<std::string> expected, taken;
  for (const PruneCase& c : CASES) {
    if (c.gone) expected.push_back(c.name);
  }
  for (const GoneBoard& board : gone) {
    taken.push_back(board.record.whole.fields[0]);
    // The index must lead back to the same record in the image.
    EXPECT_EQ(image.records[board.index].whole, board.record.whole);
  }
  EXPECT_EQ(taken, expected);
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_FALSE(gone[0].lastAnswer);
  EXPECT_EQ(gone[0].failedChecks, 3);
  EXPECT_EQ(gone[1].lastAnswer, START - DAY);
  EXPECT_EQ(gone[1].failedChecks, 31);
  // Fewer days make more boards gone, never fewer.
  EXPECT_EQ(goneBoards(image, summaries, 29).size(), 3u);
}

TEST(GoneBoards, LinesSayWhyEachGoes) {
  GoneBoard never;
  never.index = 2;
  never.record.whole.fields = {"Exit Nine", "", "203.0.113.9:23", "", "", "", "", "", "", ""};
  never.failedChecks = 31;
  GoneBoard counted = never;
  // The copy differs only in number, name and ID. Printed numbers start at 1, so index 13 shows as
  // 14.
  counted.index = 13;
  counted.record.whole.fields[0] = "Old Lighthouse";
  counted.id = 13;
  EXPECT_EQ(goneBoardLines({never, counted}),
            "  3   Exit Nine       203.0.113.9:23  never answered, 31 failed checks\n"
            "  14  Old Lighthouse  203.0.113.9:23  never answered, 31 failed checks, ID 13\n");
}

}  // namespace
}  // namespace razized
