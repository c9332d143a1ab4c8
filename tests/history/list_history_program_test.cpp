// What the history knows in the list's JSON export, on the real program: when and by whom each
// board was added; no keys without a history, and the list whole beside a damaged one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "door_fixture.h"
#include "harness.h"
#include "history/history.h"
#include "history/sqlite_db.h"
#include "history_fixtures.h"
#include "run_program.h"
#include "scripted_host.h"

namespace razized {
namespace {

constexpr int64_t NOON = 1735732800;  // 2025-01-01 12:00 UTC

ProgramRun exportJson(const std::string& dir) {
  return runRazized({"list", "--data", dir, "--format", "json"}, COMMAND_ENV);
}

std::string listOf(const std::vector<BoardRecord>& boards) {
  std::string bytes;
  for (const BoardRecord& board : boards) {
    for (const std::string& line : board.fields) bytes += line + "\n";
  }
  return bytes;
}

TEST(ListJson, EachBoardSaysWhenAndByWhomItWasAdded) {
  TempDir dir;
  BoardRecord added = boardNamed("Caf\x82 Lantern", "lantern.example.org:2323");
  BoardRecord imported = boardNamed("Neon Harbor", "neon.example");
  BoardRecord unknown = boardNamed("Typed By Hand", "hand.example");
  writeBytes(dir.file("RAZIZED.DAT"), listOf({added, imported, unknown}));
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->recordAdd({3, "Jane Doe"}, NOON, added).ok());
    ASSERT_TRUE(history->recordImport({0, "sysop"}, NOON + 61, "bbslist.csv", {imported}).ok());
  }
  ProgramRun ran = exportJson(dir.path());
  ASSERT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  nlohmann::json list = nlohmann::json::parse(ran.out);
  ASSERT_EQ(list.size(), 3u) << ran.out;
  EXPECT_EQ(list[0]["name"], "Café Lantern");
  EXPECT_EQ(list[0]["added"], "2025-01-01T12:00:00Z");
  EXPECT_EQ(list[0]["added_by"], "Jane Doe");
  EXPECT_EQ(list[0]["added_with"], "door, node 3");
  EXPECT_EQ(list[1]["added"], "2025-01-01T12:01:01Z");
  EXPECT_EQ(list[1]["added_by"], "sysop");
  EXPECT_EQ(list[1]["added_with"], "import");
  EXPECT_FALSE(list[2].contains("added")) << ran.out;

  // Exported and imported again: the same boards, the history's keys skipped.
  TempDir again;
  writeBytes(again.file("boards.json"), ran.out);
  ProgramRun plan = runRazized(
      {"import", again.file("boards.json"), "--dry-run", "--data", dir.path()}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(plan.exit, 0) << plan.err;
  EXPECT_NE(plan.out.find("3 boards read: 0 to add, 3 to skip"), std::string::npos) << plan.out;
}

TEST(ListJson, WithoutAHistoryThereAreNoSuchKeysAndNoneIsMade) {
  TempDir dir;
  writeBytes(dir.file("RAZIZED.DAT"), listOf({boardNamed("Alpha", "alpha.example")}));
  ProgramRun ran = exportJson(dir.path());
  ASSERT_EQ(ran.exit, 0) << ran.err;
  nlohmann::json list = nlohmann::json::parse(ran.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size(), 11u) << ran.out;  // the ten fields and the board's protocol
  EXPECT_FALSE(list[0].contains("added")) << ran.out;
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"RAZIZED.DAT"});
}

TEST(ListJson, ADamagedHistoryIsToldAndTheListGoesOutWhole) {
  TempDir dir;
  writeBytes(dir.file("RAZIZED.DAT"), listOf({boardNamed("Alpha", "alpha.example")}));
  writeBytes(dir.file("razized.db"), "not a database, only text\n");
  ProgramRun ran = exportJson(dir.path());
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_NE(ran.err.find("razized.db"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("without when and by whom they were added"), std::string::npos) << ran.err;
  nlohmann::json list = nlohmann::json::parse(ran.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Alpha");
  EXPECT_EQ(readBytes(dir.file("razized.db")), "not a database, only text\n");
}

// A child process that holds the history locked against readers too (exclusive locking mode)
// from when holding() returns until it is destroyed.
class ExclusiveHolder {
 public:
  explicit ExclusiveHolder(const std::string& path) {
    if (::pipe(held_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      int code = 1;
      {
        Database db(path, false);
        db.run("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE");
        db.run("DELETE FROM checks WHERE 0");
        char byte = 'h';
        if (::write(held_[1], &byte, 1) == 1 && ::read(release_[0], &byte, 1) == 1) code = 0;
      }
      ::_exit(code);
    }
  }
  ~ExclusiveHolder() {
    char byte = 'r';
    int status = 0;
    if (pid_ > 0 && ::write(release_[1], &byte, 1) == 1) ::waitpid(pid_, &status, 0);
    for (int fd : {held_[0], held_[1], release_[0], release_[1]}) ::close(fd);
  }
  bool holding() {
    char byte = 0;
    return pid_ > 0 && ::read(held_[0], &byte, 1) == 1;
  }

 private:
  int held_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A history that another process keeps locked is waited for once, as a door node waits, and the
// list then goes out whole without what the history adds, said once.
TEST(ListJson, AHistoryLockedByAnotherProcessIsWaitedForOnce) {
  TempDir dir;
  BoardRecord added = boardNamed("Alpha", "alpha.example");
  writeBytes(dir.file("RAZIZED.DAT"), listOf({added}));
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->recordAdd({3, "Jane Doe"}, NOON, added).ok());
  }
  ExclusiveHolder holder(dir.file("razized.db"));
  ASSERT_TRUE(holder.holding());
  ProgramRun ran = exportJson(dir.path());
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_NE(ran.err.find("without when and by whom they were added, and without their states"),
            std::string::npos)
      << ran.err;
  size_t lines = 0;
  for (char c : ran.err) lines += c == '\n';
  EXPECT_EQ(lines, 1u) << ran.err;
  nlohmann::json list = nlohmann::json::parse(ran.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].contains("added")) << ran.out;
}

}  // namespace
}  // namespace razized
