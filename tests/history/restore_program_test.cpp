// "razized restore" on the real program: boards put back at the end of the list as they were,
// each refused ID with its reason, the restore in the history, and a list left untouched when
// nothing can be put back or the history cannot be read.
#include <gtest/gtest.h>

#include <set>

#include "door_fixture.h"
#include "harness.h"
#include "history/history.h"
#include "history_fixtures.h"
#include "run_program.h"

namespace razized {
namespace {

// Each test prepares a temporary data directory, runs the program's restore command on it, then
// checks the exit code, the printed text, the bytes of the list and the history read back. The
// fixture records its changes through the history API, and the IDs those calls return are what the
// tests put on the command line. The plain Restore tests build their own directory, with the
// history absent or unreadable. Expected exit codes are 0 when every ID goes back, 11 when at
// least one is refused, 10 for an unreadable history and 2 for a bad ID.
constexpr int64_t NOON = 1735732800;  // 2025-01-01 12:00 UTC

ProgramRun restore(const std::string& dir, const std::vector<std::string>& ids) {
  std::vector<std::string> args = {"restore", "--data", dir};
  // The order of the IDs is kept, since a board put back first can make a later one a duplicate.
  args.insert(args.end(), ids.begin(), ids.end());
  return runRazized(args, COMMAND_ENV);
}

// Every line is closed by lineEnd, the last one too, so records can be joined directly: LIST +
// linesOf(board) is the exact file expected after an append.
std::string linesOf(const BoardRecord& board, const std::string& lineEnd = "\n") {
  std::string bytes;
  for (const std::string& line : board.fields) bytes += line + lineEnd;
  return bytes;
}

// The list holds Copper Lantern and Harbor Lights; the history knows four removed boards.
struct Removed {
  BoardRecord neon = boardNamed("Neon Harbor", "neon.example");
  BoardRecord quiet = boardNamed("Quiet Cove", "neon.example:23");  // Neon's address
  // Shares only its name with a listed board, the address being different, so a refusal can come
  // from the name alone.
  BoardRecord copy = boardNamed("Harbor Lights BBS", "copy.example");
  BoardRecord old = boardNamed("Old Timer", "old.example");
  // Zero until SetUp stores the IDs the history gave out.
  int64_t neonId = 0, quietId = 0, copyId = 0, oldId = 0;
};

class RestoreProgram : public ::testing::Test {
 protected:
  // The history is a local here, so it is closed before a test runs the program on the same
  // directory.
  void SetUp() override {
    writeBytes(list(), LIST);
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_NE(history, nullptr);
    // A fatal ASSERT cannot be used in a lambda that returns a value, so a failed record is
    // reported by EXPECT and yields 0.
    auto deleted = [&](const BoardRecord& board) {
      HistoryResult<RecordedChange> recorded = history->recordDelete({4, "Vandal"}, NOON, board);
      EXPECT_TRUE(recorded.ok());
      return recorded.ok() ? recorded.value.boards.at(0) : 0;
    };
    removed.neonId = deleted(removed.neon);
    removed.quietId = deleted(removed.quiet);
    removed.copyId = deleted(removed.copy);
    removed.oldId = deleted(removed.old);
    // Only the history learns of this restore; the list is not given Old Timer. A later refusal of
    // its ID therefore rests on the history and not on a duplicate in the list.
    ASSERT_TRUE(history->recordRestore({0, "sysop"}, NOON + 60, {removed.oldId}).ok());
  }

  std::string list() const { return dir.file("RAZIZED.DAT"); }
  std::string id(int64_t value) const { return std::to_string(value); }
  // Newest change first. A failed read, or no history at all, fails the test and gives an empty
  // vector, so check the size before indexing.
  std::vector<Change> changes() const {
    auto reader = History::openForReading(dir.path());
    EXPECT_TRUE(reader.ok() && reader.value != nullptr);
    return reader.ok() && reader.value ? reader.value->changes().value : std::vector<Change>{};
  }

  // Two boards, so the first one put back becomes board 3.
  const std::string LIST = linesOf(boardNamed("The Copper Lantern", "lantern.example")) +
                           linesOf(boardNamed("Harbor Lights", "harbor.example:2323"));
  TempDir dir;
  Removed removed;
};

TEST_F(RestoreProgram, PutsTheBoardsBackAtTheEndAndRecordsTheRestore) {
  ProgramRun ran = restore(dir.path(), {id(removed.neonId)});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(readBytes(list()), LIST + linesOf(removed.neon));
  EXPECT_NE(ran.out.find("put back  ID " + id(removed.neonId) +
                         "  Neon Harbor  as board 3, at the end\n"),
            std::string::npos)
      << ran.out;
  std::vector<Change> history = changes();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history[0].kind, ChangeKind::Restored);
  EXPECT_EQ(history[0].actor.node, 0);
  ASSERT_EQ(history[0].boards.size(), 1u);
  // The restored board refers to the ID of the removed one, which is how a second restore of that
  // ID can be recognised.
  EXPECT_EQ(history[0].boards[0].restores, std::optional<int64_t>(removed.neonId));
  EXPECT_EQ(history[0].boards[0].board, removed.neon);
  EXPECT_NE(ran.out.find("Recorded in the history as change " + id(history[0].id)),
            std::string::npos)
      << ran.out;
}

TEST_F(RestoreProgram, APrunedBoardGoesBackToo) {
  BoardRecord dead = boardNamed("Dead Line", "dead.example:2323");
  std::unique_ptr<History> history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  HistoryResult<RecordedChange> pruned =
      history->recordPrune({0, "sysop"}, NOON + 120, {PrunedBoard{dead, NOON - 86400 * 40, 12}});
  ASSERT_TRUE(pruned.ok());
  // Closes this connection before the program opens the same history.
  history.reset();
  ProgramRun ran = restore(dir.path(), {id(pruned.value.boards.at(0))});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(readBytes(list()), LIST + linesOf(dead));
  std::vector<Change> after = changes();
  ASSERT_EQ(after.size(), 7u);  // four deletes, a restore, the prune, and this restore
  EXPECT_EQ(after[0].kind, ChangeKind::Restored);
  EXPECT_EQ(after[1].kind, ChangeKind::Pruned);
  ASSERT_EQ(after[1].boards.size(), 1u);
  // The prune stays in the history and is marked as restored, instead of being replaced.
  EXPECT_TRUE(after[1].boards[0].restoredBy.has_value());
}

// Each refusal leaves the list as it was and records nothing.
struct Refusal {
  const char* name;
  // A pointer to member, because the parameters are built before any fixture exists; the test
  // reads the real ID from removed once SetUp has run.
  int64_t Removed::*id;  // none: an ID the history does not know
  const char* reason;
};

// Found by GoogleTest when it prints a parameter, which would otherwise appear as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* os) {
  *os << refusal.name;
}

class RestoreRefusals : public RestoreProgram, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RestoreRefusals, LeaveTheListAsItWas) {
  const Refusal& refusal = GetParam();
  std::string asked = refusal.id != nullptr ? id(removed.*refusal.id) : "999";
  size_t before = changes().size();
  ProgramRun ran = restore(dir.path(), {asked});
  EXPECT_EQ(ran.exit, 11) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("refuse    ID " + asked), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find(refusal.reason), std::string::npos) << ran.out;
  EXPECT_NE(ran.err.find("nothing was put back"), std::string::npos) << ran.err;
  EXPECT_EQ(readBytes(list()), LIST);
  EXPECT_EQ(changes().size(), before);
}

// The second reason follows from the fixture: its restore is at NOON + 60 seconds, hence 12:01.
INSTANTIATE_TEST_SUITE_P(
    Ids, RestoreRefusals,
    ::testing::Values(Refusal{"Unknown", nullptr, "no deleted or pruned board has this ID"},
                      Refusal{"PutBackAlready", &Removed::oldId,
                              "put back already on 2025-01-01 12:01"},
                      Refusal{"DuplicateByName", &Removed::copyId,
                              "already in the list: board 2 \"Harbor Lights\" (same name)"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// Neon is appended as board 3, Quiet Cove then collides with it because port 23 equals no port
// given, and 999 is unknown: one put back, two refused. The exit code is 11 although the list was
// changed.
TEST_F(RestoreProgram, ADuplicateOfABoardPutBackBeforeItIsRefusedAndTheRestGoesBack) {
  ProgramRun ran = restore(dir.path(), {id(removed.neonId), id(removed.quietId), "999"});
  EXPECT_EQ(ran.exit, 11) << ran.err;
  EXPECT_EQ(readBytes(list()), LIST + linesOf(removed.neon));
  EXPECT_NE(ran.out.find("already in the list: board 3 \"Neon Harbor\", put back by this restore "
                         "as ID " +
                         id(removed.neonId) + " (same address)"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("3 IDs asked: 1 to put back, 2 refused."), std::string::npos) << ran.out;
  std::vector<Change> history = changes();
  ASSERT_EQ(history[0].kind, ChangeKind::Restored);
  ASSERT_EQ(history[0].boards.size(), 1u);
  EXPECT_EQ(history[0].boards[0].restores, std::optional<int64_t>(removed.neonId));
}

// The boards were deleted while the list had plain line feeds, so the CRLF must come from the list
// as it is at the restore.
TEST_F(RestoreProgram, ABoardGoesBackInTheLineEndsOfTheListAsItNowIs) {
  std::string crlf = linesOf(boardNamed("The Copper Lantern", "lantern.example"), "\r\n");
  writeBytes(list(), crlf);
  ProgramRun ran = restore(dir.path(), {id(removed.neonId)});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(readBytes(list()), crlf + linesOf(removed.neon, "\r\n"));
}

TEST(Restore, AHistoryThatCannotBeReadPutsNothingBack) {
  TempDir dir;
  const std::string list = linesOf(boardNamed("Alpha", "alpha.example"));
  writeBytes(dir.file("RAZIZED.DAT"), list);
  writeBytes(dir.file("razized.db"), "not a database, only text\n");
  ProgramRun ran = restore(dir.path(), {"1"});
  EXPECT_EQ(ran.exit, 10) << ran.err;
  EXPECT_NE(ran.err.find("razized.db"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("nothing was put back"), std::string::npos) << ran.err;
  EXPECT_EQ(readBytes(dir.file("RAZIZED.DAT")), list);
  EXPECT_EQ(readBytes(dir.file("razized.db")), "not a database, only text\n");
}

// A missing history counts as an empty one: the IDs are refused with 11, not the 10 of an
// unreadable file.
TEST(Restore, WithoutAHistoryEveryIdIsUnknownAndNoneIsMade) {
  TempDir dir;
  const std::string list = linesOf(boardNamed("Alpha", "alpha.example"));
  writeBytes(dir.file("RAZIZED.DAT"), list);
  ProgramRun ran = restore(dir.path(), {"1", "2"});
  EXPECT_EQ(ran.exit, 11) << ran.err;
  EXPECT_NE(ran.out.find("2 IDs asked: 0 to put back, 2 refused."), std::string::npos) << ran.out;
  EXPECT_EQ(readBytes(dir.file("RAZIZED.DAT")), list);
  EXPECT_EQ(filesIn(dir.path()).count("razized.db"), 0u);
}

TEST(Restore, AnIdThatIsNoNumberIsABadCommandLine) {
  TempDir dir;
  // Neither a hexadecimal number nor one past the largest ID is taken for some other ID.
  for (const char* bad : {"x", "0", "-3", "0x10", "1234567890123456789012345"}) {
    ProgramRun ran = restore(dir.path(), {bad});
    EXPECT_EQ(ran.exit, 2) << bad << ": " << ran.err;
    // The directory starts empty and must stay so: a bad ID stops the command before it creates
    // anything.
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{}) << bad;
  }
}

}  // namespace
}  // namespace razized
