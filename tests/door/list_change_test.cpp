// A change to the list as a value, made without the door: no host bound, no table, the lock
// wait, the log and the rewrite's observer given by the caller.
#include "boards/list_change.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "boards/list_format.h"
#include "bytes.h"
#include "door_fixture.h"
#include "files/files.h"
#include "host/host.h"

namespace razized {
namespace {

// Fixture for calling applyListChange directly. Each test has its own directory with no list in it
// yet, and an access whose log lines are collected in logged; tests set the lock wait or the
// observer on access where they need them.
class ListChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bindHost(nullptr);  // the change needs no host
    // The text is copied into a string, since a view need not stay valid after the callback
    // returns.
    access.log = [this](std::string_view line) { logged.emplace_back(line); };
  }

  // Gives an empty vector both for a list without boards and for no list at all; a test that must
  // tell them apart looks at outcome.list itself.
  std::vector<BoardRecord> boardsOf(const ChangeOutcome& outcome) const {
    std::vector<BoardRecord> out;
    if (outcome.list) {
      for (const ListRecord& record : outcome.list->records) out.push_back(record.board);
    }
    return out;
  }

  TempDir dir;
  // Has to be declared after dir, because members are initialised in declaration order and this
  // one calls dir.
  std::string path = dir.file(LIST_FILE_NAME);
  ListAccess access;
  std::vector<std::string> logged;
};

std::vector<BoardRecord> boardsNumbered(std::initializer_list<int> numbers) {
  std::vector<BoardRecord> out;
  for (int n : numbers) out.push_back(sampleBoard(n));
  return out;
}

// One row of the change table. Boards are given by their sampleBoard numbers, and the test turns
// them into records.
struct ChangeCase {
  const char* name;
  std::vector<int> start;                      // sample boards in the file
  std::vector<std::pair<int, size_t>> remove;  // sample board, the index it is looked for at
  std::vector<int> add;
  ChangeKind kind;
  ChangeOutcome::Result result;
  std::vector<int> after;  // sample boards in the file afterwards
  std::vector<int> gone;   // removals that found their board gone
  std::vector<std::string> log;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class ListChangeCases : public ListChangeTest, public ::testing::WithParamInterface<ChangeCase> {};

// Writes the start list, applies removals and additions in a single call, and compares the file,
// the returned list, the boards found gone and the log. The file and the returned list are checked
// separately, so they cannot drift apart unnoticed.
TEST_P(ListChangeCases, LandsWholeInOneRewrite) {
  const ChangeCase& c = GetParam();
  std::vector<BoardRecord> start;
  for (int n : c.start) start.push_back(sampleBoard(n));
  writeFile(path, listFileText(start));
  ListChange change;
  change.kind = c.kind;
  for (auto [n, index] : c.remove) change.removed.push_back({sampleBoard(n), index});
  for (int n : c.add) change.added.push_back(sampleBoard(n));

  ChangeOutcome outcome = applyListChange(path, change, access);

  std::vector<BoardRecord> after;
  for (int n : c.after) after.push_back(sampleBoard(n));
  std::vector<BoardRecord> gone;
  for (int n : c.gone) gone.push_back(sampleBoard(n));
  EXPECT_EQ(outcome.result, c.result);
  // Holds for the NothingLeft rows too: a change whose boards were already gone counts as landed,
  // although it had nothing to write.
  EXPECT_TRUE(outcome.landed());
  EXPECT_EQ(readFile(path), listFileText(after));
  EXPECT_EQ(boardsOf(outcome), after);
  EXPECT_EQ(outcome.gone, gone);
  EXPECT_EQ(logged, c.log);
}

// The index is where the board is looked for, not a condition. In SeveralRemovedAtOnce, board 3 is
// given index 1, its place once board 1 is out of {1, 2, 3, 4}; in RemovalFoundWhereverItMoved,
// board 1 is given index 0 but stands at 1 and is still removed. Removals are logged before
// additions, and under ChangeKind::Restored a removal is still logged as "deleted". Added boards
// go to the end of the list.
INSTANTIATE_TEST_SUITE_P(
    Changes, ListChangeCases,
    ::testing::Values(ChangeCase{"SeveralAddedAtOnce",
                                 {1},
                                 {},
                                 {7, 8, 9},
                                 ChangeKind::Imported,
                                 ChangeOutcome::Result::Saved,
                                 {1, 7, 8, 9},
                                 {},
                                 {"imported board \"Board 7\"", "imported board \"Board 8\"",
                                  "imported board \"Board 9\""}},
                      ChangeCase{"SeveralRemovedAtOnce",
                                 {1, 2, 3, 4},
                                 {{1, 0}, {3, 1}},
                                 {},
                                 ChangeKind::Pruned,
                                 ChangeOutcome::Result::Saved,
                                 {2, 4},
                                 {},
                                 {"pruned board \"Board 1\"", "pruned board \"Board 3\""}},
                      ChangeCase{"RemovedAndAddedAtOnce",
                                 {1, 2},
                                 {{2, 1}},
                                 {5},
                                 ChangeKind::Restored,
                                 ChangeOutcome::Result::Saved,
                                 {1, 5},
                                 {},
                                 {"deleted board \"Board 2\"", "restored board \"Board 5\""}},
                      ChangeCase{"RemovalFoundWhereverItMoved",
                                 {3, 1, 2},
                                 {{1, 0}},
                                 {},
                                 ChangeKind::Deleted,
                                 ChangeOutcome::Result::Saved,
                                 {3, 2},
                                 {},
                                 {"deleted board \"Board 1\""}},
                      ChangeCase{"OneOfTwoRemovalsAlreadyGone",
                                 {1, 3},
                                 {{2, 1}, {3, 1}},
                                 {},
                                 ChangeKind::Deleted,
                                 ChangeOutcome::Result::Saved,
                                 {1},
                                 {2},
                                 {"board \"Board 2\" was already deleted by another node",
                                  "deleted board \"Board 3\""}},
                      ChangeCase{"EveryRemovalAlreadyGone",
                                 {1},
                                 {{2, 1}},
                                 {},
                                 ChangeKind::Deleted,
                                 ChangeOutcome::Result::NothingLeft,
                                 {1},
                                 {2},
                                 {"board \"Board 2\" was already deleted by another node"}},
                      ChangeCase{"NothingToDo",
                                 {1, 2},
                                 {},
                                 {},
                                 ChangeKind::Deleted,
                                 ChangeOutcome::Result::NothingLeft,
                                 {1, 2},
                                 {},
                                 {}}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return param.param.name; });

TEST_F(ListChangeTest, WaitsForTheLockThroughTheCallersWait) {
  writeFile(path, listFileText(boardsNumbered({1})));
  std::string error;
  // A second lock in the same process is enough to stand for another process. It is held through a
  // pointer so that the wait callback can release it in the middle of the call.
  auto other = std::make_unique<FileLock>(path, 0, error);
  ASSERT_TRUE(other->held()) << error;
  int waits = 0;
  access.waitForLock = [&](int milliseconds) {
    EXPECT_GT(milliseconds, 0);
    // The third wait frees the lock, so the next attempt succeeds and the count stays at 3.
    if (++waits == 3) other.reset();  // the other process is done after three waits
  };
  ChangeOutcome outcome = applyListChange(path, boardAdded(sampleBoard(2)), access);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::Saved);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(readFile(path), listFileText(boardsNumbered({1, 2})));
}

// The change is given as a function of the list. It must be called with the lock held, on a list
// read after the wait: a list read earlier would show only board 1, and board 2 would be added a
// second time.
TEST_F(ListChangeTest, APlannedChangeIsWorkedOutFromTheListAsTheLockFindsIt) {
  writeFile(path, listFileText(boardsNumbered({1})));
  std::string error;
  auto other = std::make_unique<FileLock>(path, 0, error);
  ASSERT_TRUE(other->held()) << error;
  access.waitForLock = [&](int) {
    // Another process adds board 2 while this change waits for the lock.
    writeFile(path, listFileText(boardsNumbered({1, 2})));
    // Released only after the write, as a real second process would do, so the waiting change
    // cannot read the list before board 2 is in it.
    other.reset();
  };
  // Collects over all calls, so the comparison with {1, 2} below also fails if the function is
  // called twice.
  std::vector<BoardRecord> seen;
  ChangeOutcome outcome = applyListChange(
      path,
      [&](const ListImage& now) {
        for (const ListRecord& record : now.records) seen.push_back(record.board);
        // Adds board 2 unless the list has it, and board 3.
        ListChange change{ChangeKind::Imported, {}, {}};
        // Two boards are seen here, so only board 3 is added and the file ends as {1, 2, 3}.
        if (seen.size() < 2) change.added.push_back(sampleBoard(2));
        change.added.push_back(sampleBoard(3));
        return change;
      },
      access);
  EXPECT_EQ(seen, boardsNumbered({1, 2}));
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::Saved);
  EXPECT_EQ(readFile(path), listFileText(boardsNumbered({1, 2, 3})));
}

TEST_F(ListChangeTest, ItSaysWhatItTookOutAndPutInAsTheFileHoldsIt) {
  // Board 1's address is longer than the 28 characters a board keeps of it; its NUL ends the
  // field for the door, not the line.
  std::string first = std::string("Board one\n1\n") + "telnet.a-long-host-name.example.org:2323" +
                      "\n4\n5\n6\n7\n8\n" + std::string("nine\0after", 11) + "\nten\n";
  writeFile(path, first + listFileText(boardsNumbered({2})));
  // An empty change serves as a way to read the list: nothing is written, and the outcome carries
  // the parsed records.
  ChangeOutcome parsed = applyListChange(path, ListChange{}, access);
  ASSERT_TRUE(parsed.list && parsed.list->records.size() == 2);
  // The removal is asked for with the board as parsed, whose address is cut short, and still has
  // to match the full line in the file.
  ListChange change = boardDeleted(parsed.list->records[0].board, 0);
  change.added.push_back(sampleBoard(3));
  ChangeOutcome outcome = applyListChange(path, change, access);
  ASSERT_EQ(outcome.result, ChangeOutcome::Result::Saved);
  ASSERT_EQ(outcome.removedLines.size(), 1u);
  // The address is 40 characters long and comes back whole, so removedLines is taken from the
  // file's lines and not from the shortened board.
  EXPECT_EQ(outcome.removedLines[0].fields[2], "telnet.a-long-host-name.example.org:2323");
  // The length is given explicitly because a string built from the bare literal would stop at the
  // first NUL.
  EXPECT_EQ(outcome.removedLines[0].fields[8], std::string("nine\0after", 11));
  EXPECT_EQ(outcome.addedLines, boardsNumbered({3}));
}

// The lock is held until the test ends, so the change can only wait. The exception from the
// callback must reach the caller, with nothing written on the way.
TEST_F(ListChangeTest, AWaitThatThrowsLeavesTheFileAsItWas) {
  std::string before = listFileText(boardsNumbered({1}));
  writeFile(path, before);
  std::string error;
  FileLock other(path, 0, error);
  ASSERT_TRUE(other.held()) << error;
  access.waitForLock = [](int) { throw std::runtime_error("given up"); };
  EXPECT_THROW(applyListChange(path, boardAdded(sampleBoard(2)), access), std::runtime_error);
  EXPECT_EQ(readFile(path), before);
}

// A sysop's command waits for the lock as long as the prune does, and then gives up with a
// reason: the list stays as it was, and a stop ends the wait at once.
TEST_F(ListChangeTest, ACommandGivesUpOnALockHeldTooLong) {
  const std::string before = listFileText(boardsNumbered({1}));
  writeFile(path, before);
  std::string lockError;
  FileLock held(path, 0, lockError);
  ASSERT_TRUE(held.held()) << lockError;
  std::string listPath;
  // The limit of 200 is in milliseconds, which the message reports as 0.2 s. The lock is never
  // obtained here, so the board that the function would add does not reach the file.
  ChangeOutcome outcome = applyCommandChange(
      dir.path(), "import",
      [](const std::vector<BoardRecord>&) { return boardAdded(BoardRecord{}); }, listPath, 200);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::NotSaved);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.error, "the list stayed locked by another process for 0.2 s");
  EXPECT_EQ(readFile(path), before);

  // The stop function answers true from its first call, so it ends the wait, not the 60'000 limit.
  // The stopped flag tells this case from the timeout above, since both give NotSaved.
  ChangeOutcome stopped = applyListChange(path, boardAdded(BoardRecord{}),
                                          commandListAccess("check", 60'000, [] { return true; }));
  EXPECT_EQ(stopped.result, ChangeOutcome::Result::NotSaved);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.error, "stopped while waiting for the list's lock");
  EXPECT_EQ(readFile(path), before);
}

TEST_F(ListChangeTest, AFailedRewriteIsNotSavedAndGivesTheListAsItStands) {
  std::string before = listFileText(boardsNumbered({1, 2}));
  writeFile(path, before);
  // The observer's return value decides each step: 0 lets it go ahead, an errno value makes it
  // fail with that error. Only the write fails here, as on a full disk.
  StepWatch fullDisk([](ReplaceStep step) { return step == ReplaceStep::Write ? ENOSPC : 0; });
  access.observer = &fullDisk;
  ChangeOutcome outcome = applyListChange(path, boardDeleted(sampleBoard(1), 0), access);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::NotSaved);
  EXPECT_FALSE(outcome.landed());
  EXPECT_NE(outcome.error.find("No space left on device"), std::string::npos) << outcome.error;
  EXPECT_EQ(readFile(path), before);
  // The outcome must show the list as it still is on disk, with board 1 in it, and not the list
  // that the change was meant to leave.
  EXPECT_EQ(boardsOf(outcome), boardsNumbered({1, 2}));
  // Exactly one line: a failed deletion must not also be logged as done.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("(change not saved)"), std::string::npos) << logged[0];
}

// A change is refused when the list it would leave is larger than any reader takes: the door
// would refuse that list at every visit from then on.
TEST_F(ListChangeTest, AChangeThatWouldPassTheReadersLimitIsNotSaved) {
  BoardRecord large = sampleBoard(1);
  std::string before = listFileText({large});
  // Fills the list to just under the limit. The free room is 100 bytes plus the length of the text
  // this field held before, as that text is replaced. The 200 characters added to the second board
  // below are meant to overrun that room, while "short" in the same field fits. The subtraction is
  // unsigned, so the limit has to exceed the small list by more than 100 bytes.
  large.fields[9] = std::string(LIST_FILE_MAX_BYTES - before.size() - 100, 'n');
  before = listFileText({large});
  ASSERT_LE(before.size(), LIST_FILE_MAX_BYTES);
  writeFile(path, before);
  BoardRecord more = sampleBoard(2);
  more.fields[9] = std::string(200, 'm');
  ChangeOutcome outcome = applyListChange(path, boardAdded(more), access);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::NotSaved);
  EXPECT_NE(outcome.error.find("the list would be too large"), std::string::npos) << outcome.error;
  EXPECT_EQ(readFile(path), before);
  ASSERT_TRUE(outcome.list.has_value());
  // The refusal comes with the list as it stands, so the one large board is still there.
  EXPECT_EQ(outcome.list->records.size(), 1u);
  // A change that fits, and one that makes the list smaller, still land.
  more.fields[9] = "short";
  ChangeOutcome fits = applyListChange(path, boardAdded(more), access);
  EXPECT_EQ(fits.result, ChangeOutcome::Result::Saved);
  ASSERT_TRUE(fits.list.has_value());
  // The board to delete is taken from the list just returned, so it is in the form the parser
  // gives. Index 0 is the large one.
  EXPECT_EQ(applyListChange(path, boardDeleted(fits.list->records[0].board, 0), access).result,
            ChangeOutcome::Result::Saved);
}

// A directory in the list's place makes reading fail. The reason is then in listError, and list is
// unset, which is not the same as an empty list. The last check shows that no rewrite replaced the
// directory.
TEST_F(ListChangeTest, AListThatCannotBeReadIsNotSavedAndHasNoList) {
  ASSERT_TRUE(std::filesystem::create_directory(path));
  ChangeOutcome outcome = applyListChange(path, boardAdded(sampleBoard(1)), access);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::NotSaved);
  EXPECT_FALSE(outcome.list.has_value());
  EXPECT_NE(outcome.listError.find("not a regular file"), std::string::npos) << outcome.listError;
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A board taken out and put back (a restore) is the same lines again, whichever line ends the
// file has: a CR that ends no line is a byte of its field, and stays one.
TEST_F(ListChangeTest, LinesPutBackAreTheLinesTakenOut) {
  for (const char* end : {"\n", "\r\n"}) {
    // CRs stand inside, at the start of and near the end of a field. In the last line a space
    // follows the CR, so that it does not touch the line end and cannot be read as part of one.
    std::string lines[] = {
        "Carriage\rReturn", "1", "host.example.org:2323", "4", "5", "6", "7", "8", "\r9", "ten\r "};
    std::string record;
    for (const std::string& line : lines) record += line + end;
    std::string other = listFileText(boardsNumbered({2}), end);
    writeFile(path, record + other);
    ChangeOutcome parsed = applyListChange(path, ListChange{}, access);
    ASSERT_TRUE(parsed.list && parsed.list->records.size() == 2);
    // Takes the fields as the file holds them, without line ends: the first is compared with
    // lines[0] to show that its CR survived.
    BoardRecord taken = recordLines(parsed.list->records[0]);
    ASSERT_EQ(taken.fields[0], lines[0]);
    ASSERT_EQ(applyListChange(path, boardDeleted(parsed.list->records[0].board, 0), access).result,
              ChangeOutcome::Result::Saved);
    ListChange putBack;
    putBack.kind = ChangeKind::Restored;
    putBack.added.push_back(taken);
    ChangeOutcome restored = applyListChange(path, putBack, access);
    ASSERT_EQ(restored.result, ChangeOutcome::Result::Saved);
    // The board was first and comes back last, since additions are appended. Its lines carry the
    // same line end as the rest of the file, though the taken record holds none.
    EXPECT_EQ(readFile(path), other + record) << "line end " << hexBytes(end);
  }
}

// No file is written first: a missing list is treated as an empty one to add to, unlike the
// unreadable one above, which is refused.
TEST_F(ListChangeTest, AMissingListIsMadeWithTheAddedBoards) {
  ChangeOutcome outcome = applyListChange(path, boardAdded(sampleBoard(1)), access);
  EXPECT_EQ(outcome.result, ChangeOutcome::Result::Saved);
  EXPECT_EQ(readFile(path), listFileText(boardsNumbered({1})));
}

}  // namespace
}  // namespace razized
