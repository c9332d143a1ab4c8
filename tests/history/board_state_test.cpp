// Check results in the history: a board's state (up, down, gone) on a table of check histories
// with explicit times, what a summary says of them, and which boards start afresh.
#include "history/board_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "history/history.h"
#include "history_fixtures.h"
#include "scripted_host.h"

namespace razized {
namespace {

// Feeds check histories with made-up times into a real history in a temporary directory, reads
// them back as summaries and judges those with boardState under a limit of thirty days. The table
// cases cover what makes a board up, down or gone; the two tests after it cover runs whose
// failures are set aside and boards that get a new start. Records go in through recordChecks and
// come out through checkSummaries, which answers in the order of the boards asked for. The times
// come from day(), so the results do not depend on when the tests run.
constexpr int DAYS = 30;
constexpr int64_t START = 1700000000;  // a fixed time: checks never read the clock here

// Fractions of a day are kept down to the second, which lets a case sit just inside the limit:
// day(29.99) is a little under thirty days after day(0).
int64_t day(double d) {
  return START + static_cast<int64_t>(d * static_cast<double>(SECONDS_PER_DAY));
}

struct Check {
  double day;
  CheckVerdict verdict;
};

constexpr CheckVerdict OK = CheckVerdict::Answered;
constexpr CheckVerdict FAIL = CheckVerdict::Failed;
constexpr CheckVerdict SKIP = CheckVerdict::NotChecked;

struct StateCase {
  const char* name;
  std::vector<Check> checks;  // in the order they were made
  BoardState state;
  int failures;         // failed checks since the last answer
  // The value -1 can stand for none because the days in the table start at 0.
  double firstFailure;  // its day, or -1 for none
};

void PrintTo(const StateCase& c, std::ostream* os) {
  *os << c.name;
}

// Gone takes both enough failures and enough time since the last answer. Failures on days 0, 15
// and 30 are three over exactly thirty days, so the limit itself counts as gone; with the last on
// day 29.99 the board is only down, and so it is with two failures sixty days apart. An answer
// clears both measures: after the one on day 35 only days 36 and 70 count, which makes two
// failures, the first on day 36.
const StateCase STATE_CASES[] = {
    {"NeverChecked", {}, BoardState::NeverChecked, 0, -1},
    {"OnlyPassedBy", {{0, SKIP}, {1, SKIP}}, BoardState::NotCheckable, 0, -1},
    {"Answered", {{0, OK}}, BoardState::Up, 0, -1},
    {"AnsweredAfterFailing", {{0, FAIL}, {1, FAIL}, {2, FAIL}, {40, OK}}, BoardState::Up, 0, -1},
    {"FailedOnce", {{0, OK}, {1, FAIL}}, BoardState::Down, 1, 1},
    {"ThreeFailuresInTenDays", {{0, FAIL}, {5, FAIL}, {10, FAIL}}, BoardState::Down, 3, 0},
    {"ThreeFailuresOverExactlyTheDays",
     {{0, FAIL}, {15, FAIL}, {30, FAIL}},
     BoardState::Gone,
     3,
     0},
    {"JustShortOfTheDays", {{0, FAIL}, {15, FAIL}, {29.99, FAIL}}, BoardState::Down, 3, 0},
    {"TwoFailuresOverSixtyDays", {{0, FAIL}, {60, FAIL}}, BoardState::Down, 2, 0},
    {"GoneSinceItsLastAnswer",
     {{0, OK}, {1, FAIL}, {20, FAIL}, {40, FAIL}},
     BoardState::Gone,
     3,
     1},
    {"AnAnswerInTheMiddleStartsTheCountAgain",
     {{0, FAIL}, {10, FAIL}, {35, OK}, {36, FAIL}, {70, FAIL}},
     BoardState::Down,
     2,
     36},
    {"PassedByRunsAreNeitherAnswerNorFailure",
     {{0, FAIL}, {10, SKIP}, {20, FAIL}, {31, FAIL}},
     BoardState::Gone,
     3,
     0},
    {"AnAnswerAndAFailureInOneSecondCountInTheirOrder",
     {{0, FAIL}, {0, FAIL}, {40, OK}, {40, FAIL}},
     BoardState::Down,
     1,
     40},
};

class BoardStates : public ::testing::TestWithParam<StateCase> {};

// Records the case for one board, asks for its summary and compares both the state and the numbers
// the state is drawn from, so that a right state from wrong counts still fails.
TEST_P(BoardStates, FollowFromTheChecksInTheHistory) {
  const StateCase& c = GetParam();
  TempDir dir;
  std::unique_ptr<History> history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  BoardRecord board = boardNamed("Checked", "bbs.example.org:2323");
  BoardRecord other = boardNamed("Other", "other.example.org");
  std::vector<CheckRecord> run;
  for (const Check& check : c.checks) {
    // The position in the run matters as well as the time: in the last case an answer and a
    // failure share day 40, and only their order says that the failure came later.
    run.push_back(CheckRecord{board, day(check.day), check.verdict, "outcome", "", {}, "", ""});
    // Another board's answers never count for this one.
    run.push_back(CheckRecord{other, day(check.day), OK, "answered", "", {}, "", ""});
  }
  ASSERT_TRUE(history->recordChecks(run).ok());

  HistoryResult<std::vector<CheckSummary>> read = history->checkSummaries({board});
  ASSERT_TRUE(read.ok()) << read.error->message;
  ASSERT_EQ(read.value.size(), 1u);
  const CheckSummary& summary = read.value[0];
  EXPECT_EQ(boardState(summary, DAYS), c.state) << boardStateName(boardState(summary, DAYS));
  EXPECT_EQ(summary.failuresSinceAnswer, c.failures);
  // The table's day has to go through day() again, because the summary holds seconds; a case
  // without failures expects no value at all rather than a time of zero.
  EXPECT_EQ(summary.firstFailure,
            c.firstFailure < 0 ? std::nullopt : std::optional<int64_t>(day(c.firstFailure)));
  // The expected last answer is worked out from the case itself: the loop runs in the order of the
  // checks, so a later answer replaces an earlier one, and a case without answers leaves it empty.
  std::optional<int64_t> lastAnswer;
  for (const Check& check : c.checks) {
    if (check.verdict == OK) lastAnswer = day(check.day);
  }
  EXPECT_EQ(summary.lastAnswer, lastAnswer);
}

INSTANTIATE_TEST_SUITE_P(Histories, BoardStates, ::testing::ValuesIn(STATE_CASES),
                         [](const ::testing::TestParamInfo<StateCase>& param) {
                           return std::string(param.param.name);
                         });

// The failures of a run in which every board checked failed (this machine's own network down,
// most likely) are kept, but count for no board: forty such nights make no board gone, and
// leave an answer the last that counts.
TEST(BoardStates, FailuresOfARunInWhichEveryBoardFailedCountForNothing) {
  TempDir dir;
  std::unique_ptr<History> history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  BoardRecord never = boardNamed("Never", "never.example.org");
  BoardRecord answered = boardNamed("Answered", "answered.example.org");
  std::vector<CheckRecord> runs = {
      CheckRecord{answered, day(0), OK, "answered", "", {}, "", "", false}};
  // Forty failures on forty nights would be far past both limits, so the states expected below can
  // only come from the true at the end of each record, which marks a run where every board failed.
  for (int night = 1; night <= 40; ++night) {
    for (const BoardRecord& board : {never, answered}) {
      runs.push_back(CheckRecord{board, day(night), FAIL, "timed out", "", {}, "", "", true});
    }
  }
  ASSERT_TRUE(history->recordChecks(runs).ok());
  HistoryResult<std::vector<CheckSummary>> read = history->checkSummaries({never, answered});
  ASSERT_TRUE(read.ok()) << read.error->message;
  // With its failures set aside, this board has nothing left that counts, so it reads as never
  // checked rather than down.
  EXPECT_EQ(boardState(read.value[0], DAYS), BoardState::NeverChecked);
  EXPECT_EQ(boardState(read.value[1], DAYS), BoardState::Up);
  EXPECT_EQ(read.value[1].failuresSinceAnswer, 0);
  EXPECT_EQ(read.value[1].lastAnswer, std::optional<int64_t>(day(0)));
}

// Three checks that failed over forty days: the board is gone under its key.
std::vector<CheckRecord> goneChecks(const BoardRecord& board) {
  std::vector<CheckRecord> checks;
  // Three failures with forty days between first and last are enough for gone under the limit of
  // thirty.
  for (double d : {0.0, 20.0, 40.0}) {
    checks.push_back(CheckRecord{board, day(d), FAIL, "refused", "", {}, "", "refused"});
  }
  return checks;
}

// A board's checks are found by a key made from its name and address. The first half shows which
// edits keep that key and which change it; the second shows that putting a board back into the
// list cuts off the checks from before, even though the key is the same.
TEST(BoardKeys, AnEditedOrReaddedBoardStartsAfresh) {
  TempDir dir;
  std::unique_ptr<History> history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  BoardRecord board = boardNamed("The Dead Line BBS", "telnet://Dead.Example.org:23");
  ASSERT_TRUE(history->recordChecks(goneChecks(board)).ok());

  BoardRecord sameWrittenOtherwise = boardNamed("dead line", "dead.example.org");
  sameWrittenOtherwise.fields[8] = "the sysop edited these notes";
  // Another port or another name is another board, with no checks of its own yet.
  BoardRecord moved = boardNamed("The Dead Line BBS", "dead.example.org:2323");
  BoardRecord renamed = boardNamed("The Live Line", "telnet://Dead.Example.org:23");
  HistoryResult<std::vector<CheckSummary>> read =
      history->checkSummaries({board, sameWrittenOtherwise, moved, renamed});
  ASSERT_TRUE(read.ok()) << read.error->message;
  EXPECT_EQ(boardState(read.value[0], DAYS), BoardState::Gone);
  EXPECT_EQ(boardState(read.value[1], DAYS), BoardState::Gone);
  EXPECT_EQ(boardState(read.value[2], DAYS), BoardState::NeverChecked);
  EXPECT_EQ(boardState(read.value[3], DAYS), BoardState::NeverChecked);

  struct Readd {
    const char* how;
    std::function<HistoryResult<RecordedChange>(int64_t at)> record;
  };
  // Each entry records one way for a board to come into the list at the given time. The restore
  // needs a removed board to refer to, so it prunes first and passes on the ID that the prune
  // returned.
  const Readd readds[] = {
      {"added in the door",
       [&](int64_t at) {
         return history->recordAdd({1, "Caller"}, at, board);
       }},
      {"imported",
       [&](int64_t at) {
         return history->recordImport({0, "sysop"}, at, "list.csv", {board});
       }},
      {"restored",
       [&](int64_t at) {
         HistoryResult<RecordedChange> pruned =
             history->recordPrune({0, "sysop"}, at, {{board, {}, 3}});
         return history->recordRestore({0, "sysop"}, at, pruned.value.boards);
       }},
  };
  // The start lies after the last failure, on day 40. Each round fails the board on day when, adds
  // it again a day later and lets it answer a day after that: 41, 42 and 43, then 51, 52 and 53.
  double when = 41;
  for (const Readd& readd : readds) {
    SCOPED_TRACE(readd.how);
    ASSERT_TRUE(
        history->recordChecks({CheckRecord{board, day(when), FAIL, "refused", "", {}, "", ""}})
            .ok());
    // Makes sure there is a failure to forget; otherwise the fresh start below would prove
    // nothing.
    EXPECT_GT(history->checkSummaries({board}).value[0].failuresSinceAnswer, 0);
    ASSERT_TRUE(readd.record(day(when + 1)).ok());
    HistoryResult<std::vector<CheckSummary>> fresh = history->checkSummaries({board});
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(boardState(fresh.value[0], DAYS), BoardState::NeverChecked);
    // Its checks from then on count.
    ASSERT_TRUE(
        history->recordChecks({CheckRecord{board, day(when + 2), OK, "answered", "", {}, "", ""}})
            .ok());
    fresh = history->checkSummaries({board});
    EXPECT_EQ(boardState(fresh.value[0], DAYS), BoardState::Up);
    // One check, not the whole past: the answer would make the board up in any case, so only this
    // count shows that the older checks stay out.
    EXPECT_EQ(fresh.value[0].checks, 1);
    when += 10;
  }
}

}  // namespace
}  // namespace razized
