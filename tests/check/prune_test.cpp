// Pruning the list: exactly the gone boards leave RAZIZED.DAT, in one rewrite, the rest byte for
// byte; each is recorded in the history to be put back; a dry run changes nothing; a board that
// another process changed or deleted since the plan stays where it is.
#include "check/prune.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "check/check_command.h"
#include "check_run.h"
#include "history/history.h"
#include "history/sqlite_db.h"
#include "temp_dir.h"
#include "test_boards.h"

namespace razized {
namespace {

using testing::Behaviour;
using testing::ClosedPort;
using testing::TestBoard;

constexpr int64_t DAY = SECONDS_PER_DAY;
const Actor SYSOP{0, "sysop"};

// A board's ten lines, CR LF ended as a list from a DOS BBS is.
std::string boardLines(const std::string& name, const std::string& address,
                       const std::string& note = "note one") {
  std::string lines;
  for (const std::string& line : {name, std::string("2"), address, std::string("33600"),
                                  std::string("Mystic"), std::string("Sysop"), std::string("Town"),
                                  std::string("24h"), note, std::string("note two")}) {
    lines += line + "\r\n";
  }
  return lines;
}

// The whole lines of one board as the list file gives them: what the history knows it by.
BoardRecord wholeOf(const std::string& lines) {
  return parseListFile(lines).records.at(0).whole;
}

CheckRecord checkOf(const std::string& lines, int64_t at, CheckVerdict verdict) {
  CheckRecord record;
  record.board = wholeOf(lines);
  record.at = at;
  record.verdict = verdict;
  record.outcome = verdict == CheckVerdict::Answered ? "answered"
                   : verdict == CheckVerdict::Failed ? "refused"
                                                     : "not checked";
  return record;
}

class PruneTest : public ::testing::Test {
 protected:
  void writeList(const std::string& bytes) { writeFile(dir.file(LIST_FILE_NAME), bytes); }
  std::string list() const { return readFile(dir.file(LIST_FILE_NAME)); }
  std::unique_ptr<History> history() {
    HistoryResult<std::unique_ptr<History>> opened = History::open(dir.path(), HistoryUse::Command);
    EXPECT_TRUE(opened.ok()) << opened.error->message;
    return std::move(opened.value);
  }
  // Checks of board at each of these days before now, all with one verdict.
  void seed(const std::string& lines, std::vector<int> daysAgo, CheckVerdict verdict) {
    std::vector<CheckRecord> records;
    int64_t now = std::time(nullptr);
    for (int days : daysAgo) records.push_back(checkOf(lines, now - days * DAY, verdict));
    ASSERT_TRUE(history()->recordChecks(records).ok());
  }
  // One run of the command; its standard output and error are kept in out and err.
  int check(int pruneDays, bool dryRun, int lockWaitMs = 30000) {
    CheckOptions options = testing::loopbackCheck(dir.path());
    options.pruneDays = pruneDays;
    options.dryRun = dryRun;
    CheckConsole console;
    console.lockWaitMs = lockWaitMs;
    testing::CheckRun run = testing::runCheck(options, console);
    out = run.out;
    err = run.err;
    return run.code;
  }

  // What the run said of its prune, after its report.
  std::string pruneLines() const {
    for (const char* start : {"would prune", "pruned", "nothing to prune"}) {
      size_t at = out.find(std::string("\n") + start);
      if (at != std::string::npos) return out.substr(at + 1);
    }
    return "";
  }

  TempDir dir;
  std::string out;
  std::string err;
};

// A list of every kind of board, and its history: two are gone after 30 days.
class PruneRunTest : public PruneTest {
 protected:
  void SetUp() override {
    // A note longer than the door keeps, and a byte of code page 437: written back as they are.
    gone1 = boardLines("Exit Nine", closed1.hostPort(), std::string(300, 'n') + "\x82");
    up = boardLines("Lighthouse", banner.hostPort());
    down = boardLines("Harbor", closed2.hostPort());
    phone = boardLines("Dial-up Den", "555-555-0142");
    fresh = boardLines("New Horizon", closed3.hostPort());
    gone2 = boardLines("Old Forge", closed4.hostPort());
    // The list's last line has no line end.
    std::string last = boardLines("Last Stop", "555-555-0199");
    last.resize(last.size() - 2);
    lastBoard = last;
    writeList(gone1 + up + down + phone + fresh + gone2 + lastBoard);
    seed(gone1, {40, 20, 2}, CheckVerdict::Failed);
    seed(up, {40, 20, 2}, CheckVerdict::Failed);  // answers today: up again
    seed(down, {10, 5}, CheckVerdict::Failed);
    seed(phone, {40, 20, 2}, CheckVerdict::NotChecked);
    seed(gone2, {60}, CheckVerdict::Answered);
    seed(gone2, {45, 30, 15}, CheckVerdict::Failed);
  }

  ClosedPort closed1{"127.0.0.71"};
  TestBoard banner{"127.0.0.72", Behaviour::Banner};
  ClosedPort closed2{"127.0.0.73"};
  ClosedPort closed3{"127.0.0.74"};
  ClosedPort closed4{"127.0.0.75"};
  std::string gone1, up, down, phone, fresh, gone2, lastBoard;
};

TEST_F(PruneRunTest, TakesOutExactlyTheGoneBoardsAndKeepsTheRestByteForByte) {
  ASSERT_EQ(check(30, false), EXIT_DONE) << err;
  EXPECT_EQ(list(), up + down + phone + fresh + lastBoard);
  EXPECT_NE(out.find("pruned 2 boards that failed every check for 30 days:\n"), std::string::npos)
      << out;
  std::string said = pruneLines();
  EXPECT_NE(said.find("Exit Nine"), std::string::npos) << said;
  EXPECT_NE(said.find("never answered, 4 failed checks, ID "), std::string::npos) << said;
  EXPECT_NE(said.find("Old Forge"), std::string::npos) << said;
  EXPECT_NE(said.find("last answer "), std::string::npos) << said;
  EXPECT_EQ(said.find("Harbor"), std::string::npos) << said;
  EXPECT_EQ(err, "");

  // One change in the history, like a door's delete, with why each went.
  std::unique_ptr<History> kept = history();
  HistoryResult<std::vector<Change>> changes = kept->changes();
  ASSERT_TRUE(changes.ok());
  ASSERT_EQ(changes.value.size(), 1u);
  const Change& prune = changes.value[0];
  EXPECT_EQ(prune.kind, ChangeKind::Pruned);
  EXPECT_EQ(prune.actor.node, 0);
  ASSERT_EQ(prune.boards.size(), 2u);
  EXPECT_EQ(prune.boards[0].board, wholeOf(gone1));
  EXPECT_FALSE(prune.boards[0].lastAnswer);
  EXPECT_EQ(prune.boards[0].failedChecks, 4);
  EXPECT_EQ(prune.boards[1].board, wholeOf(gone2));
  ASSERT_TRUE(prune.boards[1].lastAnswer);
  EXPECT_LT(*prune.boards[1].lastAnswer, std::time(nullptr) - 59 * DAY);
  EXPECT_EQ(prune.boards[1].failedChecks, 4);

  // What a restore reads to put each back: the board whole, its long note too.
  for (const ChangedBoard& board : prune.boards) {
    HistoryResult<std::optional<RemovedBoard>> removed = kept->removedBoard(board.id);
    ASSERT_TRUE(removed.ok() && removed.value);
    EXPECT_EQ(removed.value->kind, ChangeKind::Pruned);
    EXPECT_EQ(removed.value->board, board.board);
    EXPECT_FALSE(removed.value->restoredBy);
    EXPECT_NE(said.find("ID " + std::to_string(board.id) + "\n"), std::string::npos) << said;
  }
  EXPECT_EQ(kept->removedBoard(prune.boards[0].id).value->board.fields[8],
            std::string(300, 'n') + "\x82");

  // The next run finds nothing more to prune, and leaves the file alone.
  ASSERT_EQ(check(30, false), EXIT_DONE) << err;
  EXPECT_NE(out.find("nothing to prune: no board failed every check for 30 days\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(list(), up + down + phone + fresh + lastBoard);
  EXPECT_EQ(history()->changes().value.size(), 1u);
}

TEST_F(PruneRunTest, ADryRunSaysWhatWouldGoAndChangesNothing) {
  const std::string before = list();
  ASSERT_EQ(check(30, true), EXIT_DONE) << err;
  EXPECT_EQ(list(), before);
  EXPECT_TRUE(history()->changes().value.empty());
  EXPECT_NE(out.find("would prune 2 boards that failed every check for 30 days:\n"),
            std::string::npos)
      << out;
  std::string plan = pruneLines();
  EXPECT_NE(plan.find("Exit Nine"), std::string::npos) << plan;
  EXPECT_NE(plan.find("Old Forge"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Harbor"), std::string::npos) << plan;
  EXPECT_EQ(plan.find(", ID "), std::string::npos) << plan;
  // Fewer days make the board down for ten days gone too.
  ASSERT_EQ(check(10, true), EXIT_DONE) << err;
  EXPECT_NE(out.find("would prune 3 boards that failed every check for 10 days:\n"),
            std::string::npos)
      << out;
  EXPECT_NE(pruneLines().find("Harbor"), std::string::npos) << out;
  EXPECT_EQ(list(), before);
}

TEST_F(PruneRunTest, ALockHeldTooLongPrunesNothing) {
  const std::string before = list();
  std::string error;
  FileLock held(dir.file(LIST_FILE_NAME), 0, error);
  ASSERT_TRUE(held.held()) << error;
  EXPECT_EQ(check(30, false, 300), EXIT_LIST_FILE);
  EXPECT_NE(err.find("nothing was pruned"), std::string::npos) << err;
  EXPECT_NE(err.find("stayed locked by another process"), std::string::npos) << err;
  EXPECT_EQ(list(), before);
  EXPECT_TRUE(history()->changes().value.empty());
}

TEST_F(PruneTest, ADryRunWithoutAHistoryCreatesNone) {
  writeList("");
  ASSERT_EQ(check(30, true), EXIT_DONE) << err;
  EXPECT_EQ(out, "nothing to prune: no board failed every check for 30 days\n");
  EXPECT_FALSE(fileExists(dir.file("razized.db")));
  EXPECT_EQ(list(), "");
}

TEST_F(PruneTest, ABoardChangedOrDeletedByAnotherProcessSinceThePlanIsLeftAlone) {
  const std::string a = boardLines("Alpha", "203.0.113.1");
  const std::string b = boardLines("Bravo", "203.0.113.2");
  const std::string c = boardLines("Charlie", "203.0.113.3");
  const std::string keep = boardLines("Keeper", "203.0.113.4");
  writeList(a + keep + b + c);
  for (const std::string* board : {&a, &b, &c}) {
    seed(*board, {40, 30, 20, 10}, CheckVerdict::Failed);
  }
  std::unique_ptr<History> kept = history();
  PrunePlan plan;
  std::string error;
  ASSERT_EQ(planPrune(dir.path(), *kept, 30, plan, error), PlanResult::Ready) << error;
  ASSERT_EQ(plan.gone.size(), 3u);

  // Meanwhile a node adds a board on top, and another process edits Alpha and deletes Bravo.
  const std::string added = boardLines("Newcomer", "203.0.113.5");
  const std::string editedA = boardLines("Alpha", "203.0.113.1", "moved to a new host soon");
  writeList(added + editedA + keep + c);

  PruneOutcome outcome = applyPrune(plan, *kept, SYSOP, 1'800'000'000, ListAccess{});
  ASSERT_EQ(outcome.change.result, ChangeOutcome::Result::Saved) << outcome.change.error;
  EXPECT_EQ(list(), added + editedA + keep);
  ASSERT_EQ(outcome.pruned.size(), 1u);
  EXPECT_EQ(outcome.pruned[0].record.whole, wholeOf(c));
  EXPECT_NE(outcome.pruned[0].id, 0);
  ASSERT_EQ(outcome.leftAlone.size(), 2u);
  EXPECT_EQ(outcome.leftAlone[0].record.whole, wholeOf(a));
  EXPECT_EQ(outcome.leftAlone[1].record.whole, wholeOf(b));
  EXPECT_FALSE(outcome.notRecorded);

  HistoryResult<std::vector<Change>> changes = kept->changes();
  ASSERT_EQ(changes.value.size(), 1u);
  ASSERT_EQ(changes.value[0].boards.size(), 1u);
  EXPECT_EQ(changes.value[0].boards[0].board, wholeOf(c));
  EXPECT_EQ(changes.value[0].at, 1'800'000'000);
  EXPECT_EQ(changes.value[0].actor, SYSOP);
}

TEST_F(PruneTest, APruneTheHistoryCannotRecordKeepsTheBoardsLinesToPutBack) {
  const std::string a = boardLines("Alpha", "203.0.113.1");
  const std::string keep = boardLines("Keeper", "203.0.113.4");
  writeList(a + keep);
  seed(a, {40, 30, 20, 10}, CheckVerdict::Failed);
  HistoryResult<std::unique_ptr<History>> door = History::open(dir.path(), HistoryUse::Door);
  ASSERT_TRUE(door.ok()) << door.error->message;
  PrunePlan plan;
  std::string error;
  ASSERT_EQ(planPrune(dir.path(), *door.value, 30, plan, error), PlanResult::Ready) << error;
  ASSERT_EQ(plan.gone.size(), 1u);

  // Another process holds razized.db's write lock for longer than the history waits.
  Database writer(dir.file("razized.db"), false);
  writer.run("BEGIN IMMEDIATE");
  PruneOutcome outcome = applyPrune(plan, *door.value, SYSOP, 1'800'000'000, ListAccess{});
  writer.run("ROLLBACK");
  EXPECT_EQ(outcome.change.result, ChangeOutcome::Result::Saved);
  EXPECT_EQ(list(), keep);
  ASSERT_TRUE(outcome.notRecorded);
  EXPECT_EQ(outcome.notRecorded->failure, HistoryFailure::Busy);
  ASSERT_EQ(outcome.pruned.size(), 1u);
  EXPECT_EQ(outcome.pruned[0].record.raw, a);
  EXPECT_EQ(outcome.pruned[0].id, 0);
  EXPECT_TRUE(door.value->changes().value.empty());
}

TEST_F(PruneTest, NothingLeftToPruneWritesNothing) {
  const std::string a = boardLines("Alpha", "203.0.113.1");
  writeList(a);
  seed(a, {40, 30, 20, 10}, CheckVerdict::Failed);
  std::unique_ptr<History> kept = history();
  PrunePlan plan;
  std::string error;
  ASSERT_EQ(planPrune(dir.path(), *kept, 30, plan, error), PlanResult::Ready) << error;
  ASSERT_EQ(plan.gone.size(), 1u);
  const std::string edited = boardLines("Alpha", "203.0.113.1", "back next week");
  writeList(edited);
  PruneOutcome outcome = applyPrune(plan, *kept, SYSOP, 1'800'000'000, ListAccess{});
  EXPECT_EQ(outcome.change.result, ChangeOutcome::Result::NothingLeft);
  EXPECT_TRUE(outcome.pruned.empty());
  EXPECT_EQ(outcome.leftAlone.size(), 1u);
  EXPECT_EQ(list(), edited);
  EXPECT_TRUE(kept->changes().value.empty());
}

TEST_F(PruneTest, AMissingListIsNoPlan) {
  std::unique_ptr<History> kept = history();
  PrunePlan plan;
  std::string error;
  EXPECT_EQ(planPrune(dir.path(), *kept, 30, plan, error), PlanResult::ListUnreadable);
  EXPECT_NE(error.find(LIST_FILE_NAME), std::string::npos) << error;
}

}  // namespace
}  // namespace razized
