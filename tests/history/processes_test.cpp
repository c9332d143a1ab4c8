// The history shared by processes: writers forked at once on a new file, writers killed in the
// middle of a change, a door that does not wait long for a lock, a write that fails, and a user who
// may read the file but not write it.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "door_fixture.h"
#include "history/history.h"
#include "history_fixtures.h"
#include "scripted_host.h"

namespace razized {
namespace {

std::string integrity(const std::string& path) {
  return queryText(path, "PRAGMA integrity_check");
}

std::vector<Change> allChanges(const std::string& dir) {
  HistoryResult<std::unique_ptr<History>> reader = History::openForReading(dir);
  EXPECT_TRUE(reader.ok()) << reader.error->message;
  if (!reader.ok() || reader.value == nullptr) return {};
  HistoryResult<std::vector<Change>> changes = reader.value->changes();
  EXPECT_TRUE(changes.ok()) << changes.error->message;
  return changes.value;
}

TEST(HistoryProcesses, WritersForkedAtOnceOnANewFileAllLand) {
  constexpr int WRITERS = 8;
  constexpr int CHANGES = 25;
  TempDir dir;
  std::vector<int> codes = runInChildren(WRITERS, [&](int node) {
    // Each opens the file that none has created yet, and brings it up to the schema.
    HistoryResult<std::unique_ptr<History>> opened = History::open(dir.path(), HistoryUse::Command);
    if (!opened.ok()) std::fprintf(stderr, "%s\n", opened.error->message.c_str());
    std::unique_ptr<History> history = std::move(opened.value);
    if (history == nullptr) return 1;
    for (int i = 0; i < CHANGES; ++i) {
      Actor actor{node + 1, "Caller " + std::to_string(node)};
      if (!history->recordDelete(actor, i, sampleBoard(node * 100 + i)).ok()) return 2;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(WRITERS, 0));

  std::vector<Change> changes = allChanges(dir.path());
  ASSERT_EQ(changes.size(), static_cast<size_t>(WRITERS * CHANGES));
  std::map<int, int64_t> nextOfNode;  // newest first: each node's changes count down
  std::set<int64_t> ids;
  for (const Change& change : changes) {
    int node = change.actor.node;
    auto [it, first] = nextOfNode.emplace(node, CHANGES - 1);
    EXPECT_EQ(change.at, it->second) << "node " << node;
    ASSERT_EQ(change.boards.size(), 1u);
    EXPECT_EQ(change.boards[0].board, sampleBoard((node - 1) * 100 + static_cast<int>(change.at)));
    ids.insert(change.boards[0].id);
    --it->second;
  }
  EXPECT_EQ(nextOfNode.size(), static_cast<size_t>(WRITERS));
  EXPECT_EQ(ids.size(), changes.size());
  EXPECT_EQ(integrity(dir.file("razized.db")), "ok");
}

TEST(HistoryProcesses, AWriterKilledAtAnyMomentLeavesEveryChangeWhole) {
  constexpr int BOARDS_PER_IMPORT = 5;
  TempDir dir;
  std::vector<BoardRecord> boards = sampleBoards(BOARDS_PER_IMPORT);
  openHistory(dir.path());
  size_t seen = 0;
  for (int kill = 0; kill < 6; ++kill) {
    pid_t child = ::fork();
    if (child == 0) {
      std::unique_ptr<History> history = History::open(dir.path(), HistoryUse::Command).value;
      for (int64_t at = 0; history != nullptr; ++at) {
        history->recordImport({0, "sysop"}, at, "bbslist.csv", boards);
      }
      ::_exit(1);
    }
    // Killed once it has written a few more changes, wherever it is then.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (allChanges(dir.path()).size() < seen + 3 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kill));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::vector<Change> changes = allChanges(dir.path());
    ASSERT_GE(changes.size(), seen + 3);
    seen = changes.size();
    for (const Change& change : changes) {
      ASSERT_EQ(change.boards.size(), static_cast<size_t>(BOARDS_PER_IMPORT)) << change.id;
      for (size_t i = 0; i < change.boards.size(); ++i)
        EXPECT_EQ(change.boards[i].board, boards[i]);
    }
  }
  EXPECT_EQ(integrity(dir.file("razized.db")), "ok");
  std::unique_ptr<History> after = openHistory(dir.path(), HistoryUse::Door);
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->recordAdd({1, "Caller"}, 1, boards[0]).ok());
}

TEST(HistoryProcesses, ADoorGivesUpOnALockHeldTooLongAndTheChangeIsNotHalfWritten) {
  TempDir dir;
  openHistory(dir.path());
  std::unique_ptr<History> door = openHistory(dir.path(), HistoryUse::Door);
  ASSERT_NE(door, nullptr);
  LockHolder holder(dir.file("razized.db"));
  ASSERT_TRUE(holder.holding());
  // Reads go on while another process writes.
  EXPECT_TRUE(door->changes().ok());
  HistoryResult<RecordedChange> busy = door->recordDelete({1, "Caller"}, 1, sampleBoard(1));
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error->failure, HistoryFailure::Busy);
  EXPECT_NE(busy.error->message.find("another process held it"), std::string::npos)
      << busy.error->message;
  EXPECT_EQ(holder.release(), 0);
  EXPECT_TRUE(door->changes().value.empty());
  EXPECT_TRUE(door->recordDelete({1, "Caller"}, 2, sampleBoard(1)).ok());
  EXPECT_EQ(door->changes().value.size(), 1u);
}

TEST(HistoryProcesses, ASysopsCommandWaitsForAShortLock) {
  TempDir dir;
  std::unique_ptr<History> command = openHistory(dir.path(), HistoryUse::Command);
  ASSERT_NE(command, nullptr);
  LockHolder holder(dir.file("razized.db"));
  ASSERT_TRUE(holder.holding());
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.release();
  });
  HistoryResult<RecordedChange> recorded = command->recordDelete({0, "sysop"}, 1, sampleBoard(1));
  releaser.join();
  EXPECT_TRUE(recorded.ok()) << recorded.error->message;
}

// A file size limit stands in for a full disk: the write of the change fails partway.
TEST(HistoryProcesses, AWriteThatFailsPartwayFailsTheChangeAndKeepsTheRest) {
  TempDir dir;
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_TRUE(history->recordAdd({1, "Caller"}, 1, sampleBoard(1)).ok());
  }
  struct stat before {};
  ASSERT_EQ(::stat(dir.file("razized.db").c_str(), &before), 0);
  std::vector<int> codes = runInChildren(1, [&](int) {
    ::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<History> history = History::open(dir.path(), HistoryUse::Door).value;
    if (history == nullptr) return 3;
    // No file of this process may grow past the size the history has now.
    rlimit limit{static_cast<rlim_t>(before.st_size), static_cast<rlim_t>(before.st_size)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    std::vector<BoardRecord> many(200, boardNamed(std::string(200, 'x')));
    for (BoardRecord& board : many) board.fields[8] = std::string(1000, 'n');
    HistoryResult<RecordedChange> recorded = history->recordImport({0, "sysop"}, 2, "big", many);
    if (recorded.ok()) return 1;
    const HistoryError& error = *recorded.error;
    bool told = error.message.find(dir.file("razized.db")) != std::string::npos &&
                error.message.find("disk") != std::string::npos;
    if ((error.failure == HistoryFailure::Full || error.failure == HistoryFailure::Failed) &&
        told) {
      return 0;
    }
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return 2;
  });
  EXPECT_EQ(codes, std::vector<int>{0});
  EXPECT_EQ(integrity(dir.file("razized.db")), "ok");
  std::vector<Change> changes = allChanges(dir.path());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].boards[0].board, sampleBoard(1));
  // The next change, with room for it, is written.
  std::unique_ptr<History> history = openHistory(dir.path());
  EXPECT_TRUE(history->recordAdd({1, "Caller"}, 3, sampleBoard(2)).ok());
}

// On a full disk (a file size limit of nothing stands in for it) SQLite cannot make the files
// a WAL-mode read needs beside the history: a history that no process has open is read all the
// same, from the file alone.
TEST(HistoryProcesses, AHistoryIsReadOnAFullDisk) {
  TempDir dir;
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_TRUE(history->recordAdd({1, "Caller"}, 1, sampleBoard(1)).ok());
  }
  ASSERT_EQ(filesIn(dir.path()), std::set<std::string>{"razized.db"});
  std::vector<int> codes = runInChildren(1, [&](int) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    HistoryResult<std::unique_ptr<History>> reader = History::openForReading(dir.path());
    if (!reader.ok()) {
      std::fprintf(stderr, "%s\n", reader.error->message.c_str());
      return 1;
    }
    if (reader.value == nullptr) return 2;
    HistoryResult<std::vector<Change>> changes = reader.value->changes();
    if (!changes.ok()) {
      std::fprintf(stderr, "%s\n", changes.error->message.c_str());
      return 3;
    }
    return changes.value.size() == 1 ? 0 : 5;
  });
  EXPECT_EQ(codes, std::vector<int>{0});
  // What SQLite's first try may leave beside it holds nothing.
  struct stat wal {};
  if (::stat(dir.file("razized.db-wal").c_str(), &wal) == 0) {
    EXPECT_EQ(wal.st_size, 0);
  }
  EXPECT_EQ(allChanges(dir.path()).size(), 1u);
}

TEST(HistoryProcesses, AUserWhoMayOnlyReadTheFileCannotWriteIt) {
  TempDir dir;
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_TRUE(history->recordAdd({1, "Caller"}, 1, sampleBoard(1)).ok());
  }
  std::string path = dir.file("razized.db");
  auto tryToWrite = [&] {
    HistoryResult<std::unique_ptr<History>> opened = History::open(dir.path(), HistoryUse::Door);
    if (opened.ok()) return 1;
    return opened.error->failure == HistoryFailure::ReadOnly ? 0 : 2;
  };
  int code = -1;
  if (::geteuid() == 0) {
    // Root writes any file: a user of the file's group, who may read it, tries instead.
    constexpr uid_t USER = 4321;
    constexpr gid_t GROUP = 4322;
    ASSERT_EQ(::chown(path.c_str(), 0, GROUP), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    code = runInChildren(1, [&](int) {
      if (::setgroups(1, &GROUP) != 0 || ::setgid(GROUP) != 0 || ::setuid(USER) != 0) return 90;
      return tryToWrite();
    })[0];
  } else {
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    code = tryToWrite();
  }
  EXPECT_EQ(code, 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(allChanges(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace razized
