// "razized history" end to end: the real program on histories the tests write with the library;
// its table, --limit, no history yet, a list shared through a link, and the files it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "door_fixture.h"
#include "harness.h"
#include "history/history.h"
#include "history_fixtures.h"
#include "run_program.h"
#include "scripted_host.h"

namespace razized {
namespace {

namespace fs = std::filesystem;

// Runs the real program's history command on directories that the tests fill through the library,
// and compares its output, its messages and its exit code. The histories are written at times
// counted from NOON, so whole tables can be compared as text. Two tests follow the table and its
// limit, one the case without a history, one a list reached through a link, and the last the input
// that is refused. Several also look at the directory afterwards, because showing a history must
// not change it.
constexpr int64_t NOON = 1735732800;  // 2025-01-01 12:00 UTC

ProgramRun runHistory(std::vector<std::string> args) {
  args.insert(args.begin(), "history");
  return runRazized(args, COMMAND_ENV);
}

// A caller adds a board, a vandal deletes it, the sysop restores it.
void writeSomeHistory(const std::string& dir) {
  std::unique_ptr<History> history = openHistory(dir);
  ASSERT_NE(history, nullptr);
  // 0x82 is é in CP437, and the program prints it as UTF-8. The escape byte is left out of the
  // output, so the blink sequence shows as a plain [5m and cannot act on the terminal.
  BoardRecord board = boardNamed("Caf\x82 Lantern\x1b[5m", "lantern.example.org:2323");
  ASSERT_TRUE(history->recordAdd({3, "Jane Doe"}, NOON, board).ok());
  // Sixty seconds later shows as 12:01, and the restore an hour after NOON as 13:00. The add has
  // the first board entry and this delete the second, hence the ID 2 in the table.
  HistoryResult<RecordedChange> deleted = history->recordDelete({12, "Vandal"}, NOON + 60, board);
  ASSERT_TRUE(deleted.ok());
  ASSERT_TRUE(history->recordRestore({0, "root"}, NOON + 3600, deleted.value.boards).ok());
}

TEST(HistoryProgram, ShowsEveryChangeNewestFirstAndOnlyReads) {
  TempDir dir;
  writeSomeHistory(dir.path());
  std::string before = readBytes(dir.file("razized.db"));
  ProgramRun ran = runHistory({"--data", dir.path()});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "When              Node  Who       What\n"
            "--------------------------------------\n"
            "2025-01-01 13:00  -     root      restored \"Café Lantern[5m\", ID 2\n"
            "2025-01-01 12:01  12    Vandal    deleted \"Café Lantern[5m\", ID 2, restored "
            "2025-01-01 13:00\n"
            "2025-01-01 12:00  3     Jane Doe  added \"Café Lantern[5m\"\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(readBytes(dir.file("razized.db")) == before) << "the history was changed";
  // SQLite can leave journal files beside a database; reading must leave none behind.
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"razized.db"});

  ProgramRun newest = runHistory({"--data", dir.path(), "--limit", "1"});
  EXPECT_EQ(newest.exit, 0) << newest.err;
  // The columns are as wide as the rows shown need: without Jane Doe the Who column shrinks to fit
  // root.
  EXPECT_EQ(newest.out,
            "When              Node  Who   What\n"
            "----------------------------------\n"
            "2025-01-01 13:00  -     root  restored \"Café Lantern[5m\", ID 2\n");
}

// An import of 29 boards was 29 lines, and --limit 2 printed them all.
TEST(HistoryProgram, AnImportIsOneLineItsNumberShowsItsBoardsAndTheLimitCountsLines) {
  TempDir dir;
  std::unique_ptr<History> history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  std::vector<BoardRecord> boards;
  for (int i = 1; i <= 29; ++i) {
    boards.push_back(
        boardNamed("Board " + std::to_string(i), "b" + std::to_string(i) + ".example"));
  }
  HistoryResult<RecordedChange> imported =
      history->recordImport({0, "root"}, NOON, "bbslist.csv", boards);
  ASSERT_TRUE(imported.ok());
  ASSERT_TRUE(history->recordAdd({3, "Jane Doe"}, NOON + 60, boardNamed("Neon Harbor")).ok());
  // The change has a number of its own, apart from the IDs of its boards; given as an argument it
  // opens up the one line into its 29 boards.
  std::string change = std::to_string(imported.value.change);

  ProgramRun all = runHistory({"--data", dir.path()});
  EXPECT_EQ(all.exit, 0) << all.err;
  EXPECT_EQ(all.out,
            "When              Node  Who       What\n"
            "--------------------------------------\n"
            "2025-01-01 12:01  3     Jane Doe  added \"Neon Harbor\"\n"
            "2025-01-01 12:00  -     root      imported 29 boards from bbslist.csv (change " +
                change + ")\n");

  // Two changes make two lines, so a limit of 2 cuts off nothing, although 30 boards are involved.
  ProgramRun two = runHistory({"--data", dir.path(), "--limit", "2"});
  EXPECT_EQ(two.out, all.out);

  ProgramRun one = runHistory({"--data", dir.path(), change});
  EXPECT_EQ(one.exit, 0) << one.err;
  std::vector<std::string> lines;
  std::istringstream in(one.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Two heading lines and 29 boards.
  ASSERT_EQ(lines.size(), 31u) << one.out;
  EXPECT_EQ(lines[2], "2025-01-01 12:00  -     root  imported \"Board 1\" from bbslist.csv");
  EXPECT_EQ(lines[30], "2025-01-01 12:00  -     root  imported \"Board 29\" from bbslist.csv");

  ProgramRun firstFive = runHistory({"--data", dir.path(), change, "--limit", "5"});
  // With a change number the limit counts boards instead: five of them under two heading lines
  // make seven line ends.
  EXPECT_EQ(std::count(firstFive.out.begin(), firstFive.out.end(), '\n'), 7) << firstFive.out;

  ProgramRun none = runHistory({"--data", dir.path(), "99"});
  EXPECT_EQ(none.exit, 11);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "razized history: no change has the number 99\n");
}

// The empty table goes to the output and the explanation to the error stream, so a script that
// reads the table still gets one, and the exit code stays 0.
TEST(HistoryProgram, NoHistoryYetIsAnEmptyTableAndNoFileIsMade) {
  TempDir dir;
  ProgramRun ran = runHistory({"--data", dir.path()});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.out, "When  Node  Who  What\n---------------------\n(no changes)\n");
  EXPECT_EQ(ran.err,
            "razized history: no changes recorded yet in " + dir.file("razized.db") + "\n");
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(HistoryProgram, AListSharedThroughALinkHasItsHistoryBesideTheFileItLeadsTo) {
  TempDir shared;
  TempDir node;
  std::ofstream(shared.file("RAZIZED.DAT")) << listFileText(sampleBoards(1));
  ASSERT_EQ(::symlink(shared.file("RAZIZED.DAT").c_str(), node.file("RAZIZED.DAT").c_str()), 0);
  // Written beside the real list file, while the program below is given only the directory that
  // holds the link.
  writeSomeHistory(shared.path());
  ProgramRun ran = runHistory({"--data", node.path()});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_NE(ran.out.find("added \"Café Lantern[5m\""), std::string::npos) << ran.out;
  EXPECT_FALSE(fs::exists(node.file("razized.db")));
}

// Exit code 10 stands for a history file that cannot be read and 2 for wrong arguments. In each
// case the output stays empty and the reason is in the error text.
TEST(HistoryProgram, RefusesWhatItCannotReadWithAnExitCodeAndLeavesIt) {
  struct Case {
    const char* name;
    std::string bytes;  // razized.db, or none
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {"not a database", "Not a history at all\n", {}, 10, "file is not a database; the list"},
      {"a history cut short", "SQLite format 3", {}, 10, "move the file aside"},
      {"no limit", "", {"--limit", "0"}, 2, "--limit"},
      {"a limit that is no number", "", {"--limit", "all"}, 2, "--limit"},
      {"no such directory", "", {"--data", "/nonexistent-razized-dir"}, 2, "--data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Empty bytes mean that no file is written, so the argument cases run without a history.
    if (!c.bytes.empty()) std::ofstream(dir.file("razized.db"), std::ios::binary) << c.bytes;
    // The case's own arguments come last, so the one about a missing directory passes --data
    // twice, the good directory first.
    std::vector<std::string> args = {"--data", dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun ran = runHistory(args);
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    if (!c.bytes.empty()) {
      // A refused file keeps its bytes, and nothing is put beside it, so the sysop can still move
      // it aside or examine it.
      EXPECT_EQ(readBytes(dir.file("razized.db")), c.bytes);
      EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"razized.db"});
    }
  }
}

}  // namespace
}  // namespace razized
