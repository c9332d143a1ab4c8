// Who may use the list file: a rewrite keeps its owner, group and mode, and a step of the
// rewrite that fails (keeping them, or flushing the directory) is a change not saved.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "door_fixture.h"
#include "host/files.h"

namespace razized {
namespace fs = std::filesystem;
namespace {

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A group of this process other than its own, where a process that is not root can set it.
std::optional<gid_t> anotherGroup() {
  if (::geteuid() == 0) return static_cast<gid_t>(4322);
  std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
  int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i) {
    if (groups[static_cast<size_t>(i)] != ::getegid()) return groups[static_cast<size_t>(i)];
  }
  return std::nullopt;
}

void addAndSave(const BoardRecord& board) {
  ++boardCount;
  storeBoardRecord(boardCount, board);
  saveBoardTable();
}

bool loggedNotSaved(const ScriptedHost& host) {
  for (const std::string& line : host.logLines()) {
    if (line.find("not saved") != std::string::npos) return true;
  }
  return false;
}

using ListFileAccessTest = DoorTest;

// A 0660 list of a shared group, rewritten by a node of that group running as another user,
// stays the group's: otherwise the other nodes could no longer read it.
TEST_F(ListFileAccessTest, RewriteKeepsGroupModeAndWhereItMayTheOwner) {
  std::optional<gid_t> group = anotherGroup();
  if (!group) GTEST_SKIP() << "this user belongs to no second group to give the list";
  bool root = ::geteuid() == 0;
  uid_t owner = root ? 4321 : ::geteuid();
  writeBoards(sampleBoards(2));
  ASSERT_EQ(::chown(listPath().c_str(), owner, *group), 0);
  ASSERT_EQ(::chmod(listPath().c_str(), 0660), 0);
  loadList();
  addAndSave(sampleBoard(3));
  EXPECT_FALSE(loggedNotSaved(host));
  EXPECT_EQ(readList(), listFileText(sampleBoards(3)));
  struct stat st = statOf(listPath());
  EXPECT_EQ(st.st_gid, *group);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

struct FailedStep {
  const char* name;
  ReplaceStep step;
  int error;
  bool replaced;  // whether the new file is in place all the same
};

void PrintTo(const FailedStep& c, std::ostream* os) {
  *os << c.name;
}

FailedStep failing;
int failTheStep(ReplaceStep step) {
  return step == failing.step ? failing.error : 0;
}

class FailedStepTest : public DoorTest, public ::testing::WithParamInterface<FailedStep> {};

TEST_P(FailedStepTest, IsAChangeNotSaved) {
  writeBoards(sampleBoards(2));
  ASSERT_EQ(::chmod(listPath().c_str(), 0640), 0);
  loadList();
  failing = GetParam();
  setReplaceStepHook(failTheStep);
  addAndSave(sampleBoard(3));
  setReplaceStepHook(nullptr);
  EXPECT_TRUE(loggedNotSaved(host));
  EXPECT_EQ(readList(), listFileText(sampleBoards(GetParam().replaced ? 3 : 2)));
  EXPECT_EQ(statOf(listPath()).st_mode & 07777, 0640u);
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(host.directory())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedStepTest,
                         ::testing::Values(FailedStep{"Chown", ReplaceStep::Chown, EPERM, false},
                                           FailedStep{"Chmod", ReplaceStep::Chmod, EPERM, false},
                                           FailedStep{"Write", ReplaceStep::Write, ENOSPC, false},
                                           FailedStep{"SyncDirectory", ReplaceStep::SyncDirectory,
                                                      EIO, true}),
                         [](const ::testing::TestParamInfo<FailedStep>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace razized
