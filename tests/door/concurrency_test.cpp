// Several door runs sharing one list file, and rewrites cut short by a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "boards/list_file.h"
#include "bytes.h"
#include "door/door.h"
#include "door_fixture.h"
#include "files/files.h"

namespace razized {
namespace {

using ConcurrencyTest = DoorTest;

BoardRecord childBoard(int child, int n) {
  BoardRecord r = sampleBoard(100 + n);
  r.fields[FIELD_NAME - 1] = "Node " + std::to_string(child) + " board " + std::to_string(n);
  return r;
}

int indexOfName(const std::string& name) {
  for (int i = 1; i <= boardCount; ++i) {
    if (name == boardField(i, FIELD_NAME)) return i;
  }
  return 0;
}

// One node's work: load once, then alternately add one of its boards and delete one of the
// starting boards that belongs to it. Returns a process exit code.
int nodeWork(ScriptedHost& host, int child, int rounds) {
  host.setRealDelays(true);  // a wait for the lock sleeps rather than spins
  resetDoorState();
  bindHost(&host);
  if (!loadBoardTable(nullptr)) return 10;
  for (int n = 0; n < rounds; ++n) {
    if (boardCount >= BOARD_CAPACITY) return 11;
    saveListChange(boardAdded(childBoard(child, n)));
    if (indexOfName(childBoard(child, n).fields[0]) == 0) return 12;  // its own add is gone
    int victim = indexOfName(sampleBoard(child * rounds + n + 1).fields[0]);
    if (victim == 0) return 13;
    removeBoard(static_cast<int16_t>(victim));
    saveBoardTable();
  }
  return 0;
}

TEST_F(ConcurrencyTest, NodesAddingAndDeletingTogetherLoseNothing) {
  constexpr int NODES = 6;
  constexpr int ROUNDS = 5;
  constexpr int EXTRA = 4;  // starting boards nobody deletes
  writeBoards(sampleBoards(NODES * ROUNDS + EXTRA));
  for (int code : runInChildren(NODES, [&](int child) { return nodeWork(host, child, ROUNDS); })) {
    EXPECT_EQ(code, 0);
  }
  std::string text = readList();
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n') % FIELD_COUNT, 0);
  std::vector<BoardRecord> got = boardsInListText(text);
  std::vector<BoardRecord> want;
  for (int n = NODES * ROUNDS + 1; n <= NODES * ROUNDS + EXTRA; ++n) want.push_back(sampleBoard(n));
  for (int child = 0; child < NODES; ++child) {
    for (int n = 0; n < ROUNDS; ++n) want.push_back(childBoard(child, n));
  }
  auto byName = [](const BoardRecord& a, const BoardRecord& b) { return a.fields < b.fields; };
  std::sort(got.begin(), got.end(), byName);
  std::sort(want.begin(), want.end(), byName);
  EXPECT_EQ(got, want);
  // Every node's boards are in the order it added them.
  std::vector<BoardRecord> inFile = boardsInListText(text);
  for (int child = 0; child < NODES; ++child) {
    int last = -1;
    for (int n = 0; n < ROUNDS; ++n) {
      auto it = std::find(inFile.begin(), inFile.end(), childBoard(child, n));
      ASSERT_NE(it, inFile.end());
      EXPECT_GT(it - inFile.begin(), last);
      last = static_cast<int>(it - inFile.begin());
    }
  }
}

TEST_F(ConcurrencyTest, WholeRunsThroughTheAddFormOnOneFileLoseNothing) {
  constexpr int NODES = 4;
  writeBoards(sampleBoards(2));
  // Each caller adds three boards through the form, then leaves.
  auto caller = [&](int child) {
    ScriptedHost node;
    node.setDirectory(host.directory());
    node.emptyPolls(1).type("66").emptyPolls(1);
    for (int n = 0; n < 3; ++n) {
      node.type("\r").emptyPolls(1);
      for (const std::string& f : childBoard(child, n).fields) node.answer(f);
    }
    node.type("44\r");
    RunEnd end = runDoor(node);
    return end == RunEnd::Returned && node.answersLeft() == 0 ? 0 : 20;
  };
  for (int code : runInChildren(NODES, caller)) EXPECT_EQ(code, 0);
  std::vector<BoardRecord> got = boardsInListText(readList());
  ASSERT_EQ(got.size(), 2u + NODES * 3);
  EXPECT_EQ(got[0], sampleBoard(1));
  EXPECT_EQ(got[1], sampleBoard(2));
  std::set<std::string> names;
  for (const BoardRecord& b : got) names.insert(b.fields[0]);
  for (int child = 0; child < NODES; ++child) {
    for (int n = 0; n < 3; ++n) EXPECT_EQ(names.count(childBoard(child, n).fields[0]), 1u);
  }
}

// Fourteen nodes saving at once on slow storage hold the lock for seven seconds in turn: the
// last one waits far longer than any short lock timeout, and must still save.
TEST_F(ConcurrencyTest, NodesSavingAtOnceOnSlowStorageLoseNothing) {
  constexpr int NODES = 14;
  writeBoards(sampleBoards(2));
  auto node = [&](int child) {
    host.setRealDelays(true);  // a wait for the lock sleeps rather than spins
    // A disk whose flush takes half a second: a rewrite holds the lock that long.
    StepWatch slowFlush([](ReplaceStep step) {
      if (step == ReplaceStep::Sync) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return 0;
    });
    resetDoorState(&slowFlush);
    bindHost(&host);
    if (!loadBoardTable(nullptr)) return 10;
    saveListChange(boardAdded(childBoard(child, 0)));
    return indexOfName(childBoard(child, 0).fields[0]) == 0 ? 12 : 0;
  };
  for (int code : runInChildren(NODES, node)) EXPECT_EQ(code, 0);
  std::set<std::string> names;
  for (const BoardRecord& b : boardsInListText(readList())) names.insert(b.fields[0]);
  EXPECT_EQ(names.size(), 2u + NODES);
  for (int child = 0; child < NODES; ++child) {
    EXPECT_EQ(names.count(childBoard(child, 0).fields[0]), 1u) << "node " << child;
  }
}

bool logged(const ScriptedHost& host, const std::string& text) {
  for (const std::string& line : host.logLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Another node holds the lock for two minutes (a stalled disk): the door waits, through the
// host's delays, and saves once it has the lock.
TEST_F(ConcurrencyTest, SaveWaitsForTheLockAsLongAsItIsHeld) {
  loadSampleBoards(2);
  std::string error;
  auto other = std::make_unique<FileLock>(listPath(), 0, error);
  ASSERT_TRUE(other->held()) << error;
  host.atTime(120'000, [&] { other.reset(); });
  saveListChange(boardAdded(sampleBoard(3)));
  EXPECT_EQ(readList(), listFileText(sampleBoards(3)));
  EXPECT_GE(host.now(), 120'000u);
  EXPECT_FALSE(logged(host, "not saved"));
}

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// The caller hangs up while the door waits for the lock, which stays held: once the short grace
// for a finished change has passed the run ends, nothing is written, the log says the change
// was not saved, and no descriptor is left open.
TEST_F(ConcurrencyTest, HangUpWhileWaitingForTheLockEndsTheRun) {
  writeBoards(sampleBoards(2));
  std::string before = readList();
  std::string error;
  FileLock other(listPath(), 0, error);
  ASSERT_TRUE(other.held()) << error;
  int descriptors = openDescriptors();
  host.emptyPolls(1).type("66").emptyPolls(1).type("\r");
  for (const std::string& field : sampleBoard(3).fields) host.answer(field);
  host.atTime(30'000, [] { throw RunEnded{RunEnd::HungUp}; });
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_GE(host.now(), 30'000u);
  EXPECT_EQ(host.answersLeft(), 0u);
  EXPECT_EQ(readList(), before);
  EXPECT_TRUE(logged(host, "not saved"));
  EXPECT_TRUE(host.listChanges().empty());
  EXPECT_EQ(openDescriptors(), descriptors);
}

// The caller has typed the whole board and hangs up while another node still holds the lock;
// the lock comes free a moment later: the board is saved all the same, and the run ends as a
// hang-up.
TEST_F(ConcurrencyTest, HangUpWhileAFinishedBoardWaitsForTheLockStillSavesIt) {
  writeBoards(sampleBoards(2));
  std::string error;
  auto other = std::make_unique<FileLock>(listPath(), 0, error);
  ASSERT_TRUE(other->held()) << error;
  host.emptyPolls(1).type("66").emptyPolls(1).type("\r");
  for (const std::string& field : sampleBoard(3).fields) host.answer(field);
  host.atTime(30'000, [&] {
    other.reset();
    throw RunEnded{RunEnd::HungUp};
  });
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), listFileText(sampleBoards(3)));
  EXPECT_FALSE(logged(host, "not saved"));
  // Saved after the hang-up, and recorded too.
  const BoardRecord& added = sampleBoard(3);
  EXPECT_EQ(host.listChanges(),
            (std::vector<ListChangeCall>{
                {DoorChange::Added, {added.fields.begin(), added.fields.end()}}}));
}

// What is left of a lock wait with a time limit says what happened in words of its own.
TEST_F(ConcurrencyTest, LockWaitWithATimeLimitSaysTheLockWasHeld) {
  writeBoards(sampleBoards(1));
  std::string error;
  FileLock other(listPath(), 0, error);
  ASSERT_TRUE(other.held()) << error;
  FileLock mine(listPath(), 30, error);
  EXPECT_FALSE(mine.held());
  EXPECT_NE(error.find("held"), std::string::npos) << error;
  EXPECT_EQ(error.find("timed out"), std::string::npos) << error;
}

struct Interruption {
  ReplaceStep step;
  const char* name;
  bool renamed;  // whether the new file is in place when the process dies
};

void PrintTo(const Interruption& c, std::ostream* os) {
  *os << c.name;
}

class InterruptedRewriteTest : public DoorTest, public ::testing::WithParamInterface<Interruption> {
 protected:
  // Runs change in a child that is killed at the step; returns the list file afterwards.
  void runKilled(void (*change)()) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StepWatch killAtStep([killStep = GetParam().step](ReplaceStep step) {
        if (step == killStep) ::kill(::getpid(), SIGKILL);
        return 0;
      });
      resetDoorState(&killAtStep);
      bindHost(&host);
      if (!loadBoardTable(nullptr)) ::_exit(10);
      change();
      ::_exit(11);  // not reached: the observer kills the process first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  }
  // After the kill the next run still gets the lock (the kernel let go of the dead process's;
  // a lock left behind would keep this save waiting until the test's own timeout) and
  // rewrites the file whole.
  void expectNextRunWorks(const std::vector<BoardRecord>& now) {
    resetDoorState();
    loadList();
    EXPECT_EQ(tableBoards(), now);
    saveListChange(boardAdded(sampleBoard(77)));
    std::vector<BoardRecord> after = now;
    after.push_back(sampleBoard(77));
    EXPECT_EQ(readList(), listFileText(after));
  }
};

TEST_P(InterruptedRewriteTest, AddLeavesTheOldFileOrTheNewOne) {
  writeBoards(sampleBoards(3));
  runKilled([] { saveListChange(boardAdded(sampleBoard(4))); });
  auto now = sampleBoards(GetParam().renamed ? 4 : 3);
  EXPECT_EQ(readList(), listFileText(now));
  expectNextRunWorks(now);
}

TEST_P(InterruptedRewriteTest, DeleteLeavesTheOldFileOrTheNewOne) {
  writeBoards(sampleBoards(3));
  runKilled([] {
    removeBoard(2);
    saveBoardTable();
  });
  auto now = sampleBoards(3);
  if (GetParam().renamed) now.erase(now.begin() + 1);
  EXPECT_EQ(readList(), listFileText(now));
  expectNextRunWorks(now);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterruptedRewriteTest,
    ::testing::Values(Interruption{ReplaceStep::CreateTemp, "CreateTemp", false},
                      Interruption{ReplaceStep::Chown, "Chown", false},
                      Interruption{ReplaceStep::Chmod, "Chmod", false},
                      Interruption{ReplaceStep::Write, "Write", false},
                      Interruption{ReplaceStep::Sync, "Sync", false},
                      Interruption{ReplaceStep::Rename, "Rename", false},
                      Interruption{ReplaceStep::SyncDirectory, "SyncDirectory", true},
                      Interruption{ReplaceStep::Done, "Done", true}),
    [](const ::testing::TestParamInfo<Interruption>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace razized
