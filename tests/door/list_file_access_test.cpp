// Who may use the list file: a rewrite keeps its owner, group and mode, a step of the rewrite
// that fails before the rename (keeping them, writing, flushing) is a change not saved, and the
// lock file can be taken by every user who may write the list and by no other.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "door/door.h"
#include "door_fixture.h"
#include "files/files.h"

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

bool addAndSave(const BoardRecord& board) {
  return saveListChange(boardAdded(board)).landed();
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
  EXPECT_TRUE(addAndSave(sampleBoard(3)));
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
  bool saved;  // the new file was renamed into place before the step failed
};

void PrintTo(const FailedStep& c, std::ostream* os) {
  *os << c.name;
}

class FailedStepTest : public DoorTest, public ::testing::WithParamInterface<FailedStep> {};

// Before the rename a failed step leaves the old list and the change is not saved; after it the
// new list is in place, and a failure to flush the directory is only a warning.
TEST_P(FailedStepTest, IsAChangeNotSavedUnlessTheRenameLanded) {
  writeBoards(sampleBoards(2));
  ASSERT_EQ(::chmod(listPath().c_str(), 0640), 0);
  const FailedStep& failing = GetParam();
  StepWatch failTheStep([&](ReplaceStep step) { return step == failing.step ? failing.error : 0; });
  resetDoorState(&failTheStep);
  loadList();
  EXPECT_EQ(addAndSave(sampleBoard(3)), failing.saved);
  EXPECT_EQ(loggedNotSaved(host), !failing.saved);
  EXPECT_EQ(readList(), listFileText(sampleBoards(failing.saved ? 3 : 2)));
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
                                           FailedStep{"Sync", ReplaceStep::Sync, EIO, false},
                                           FailedStep{"SyncDirectory", ReplaceStep::SyncDirectory,
                                                      EIO, true}),
                         [](const ::testing::TestParamInfo<FailedStep>& param) {
                           return std::string(param.param.name);
                         });

// A list the door creates, and its lock file, get the modes the process's umask leaves; reading
// the umask leaves it as it was.
class NewListModeTest : public DoorTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(NewListModeTest, FollowsTheUmask) {
  mode_t mask = GetParam();
  mode_t before = ::umask(mask);
  EXPECT_EQ(processUmask(), mask);
  loadList();
  EXPECT_EQ(::umask(before), mask) << "the umask was left as it was";
  EXPECT_EQ(statOf(listPath()).st_mode & 07777, 0644u & ~mask);
  // Only the owner may write the new list: only the owner may hold its lock.
  EXPECT_EQ(statOf(lockPathFor(listPath())).st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Masks, NewListModeTest, ::testing::Values(022, 027, 077, 002),
                         [](const ::testing::TestParamInfo<mode_t>& param) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Umask0%o",
                                         static_cast<unsigned>(param.param));
                           return std::string(name);
                         });

// The lock file gets the list's group (and owner, when root writes it), and read and write for
// exactly those classes of users that may write the list: flock needs no more than an open
// descriptor, so a user who could open the lock file at all could hold it for ever.
struct LockModeCase {
  mode_t list;
  mode_t lock;
};

void PrintTo(const LockModeCase& c, std::ostream* os) {
  *os << "list 0" << std::oct << c.list;
}

class LockModeTest : public DoorTest, public ::testing::WithParamInterface<LockModeCase> {};

TEST_P(LockModeTest, LockFileFollowsTheListsWriters) {
  std::optional<gid_t> group = anotherGroup();
  if (!group) GTEST_SKIP() << "this user belongs to no second group to give the list";
  bool root = ::geteuid() == 0;
  if (!root && (GetParam().list & S_IWUSR) == 0) GTEST_SKIP() << "only root writes this list";
  uid_t owner = root ? 4321 : ::geteuid();
  writeBoards(sampleBoards(1));
  ASSERT_EQ(::chown(listPath().c_str(), owner, *group), 0);
  ASSERT_EQ(::chmod(listPath().c_str(), GetParam().list), 0);
  loadList();
  addAndSave(sampleBoard(2));
  EXPECT_FALSE(loggedNotSaved(host));
  struct stat lock = statOf(lockPathFor(listPath()));
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, GetParam().lock);
  EXPECT_EQ(lock.st_gid, *group);
  EXPECT_EQ(lock.st_uid, owner);
}

INSTANTIATE_TEST_SUITE_P(Modes, LockModeTest,
                         ::testing::Values(LockModeCase{0644, 0600}, LockModeCase{0640, 0600},
                                           LockModeCase{0664, 0660}, LockModeCase{0660, 0660},
                                           LockModeCase{0666, 0666}, LockModeCase{0662, 0666},
                                           LockModeCase{0444, 0000}),
                         [](const ::testing::TestParamInfo<LockModeCase>& param) {
                           char name[16];
                           std::snprintf(name, sizeof name, "List0%o",
                                         static_cast<unsigned>(param.param.list));
                           return std::string(name);
                         });

// A lock file that an earlier version left behind (0644, its creator's group) is put right by
// the next node that may: its owner, or root.
TEST_F(ListFileAccessTest, OldLockFileIsPutRightByItsOwner) {
  std::optional<gid_t> group = anotherGroup();
  if (!group) GTEST_SKIP() << "this user belongs to no second group to give the list";
  writeBoards(sampleBoards(1));
  ASSERT_EQ(::chown(listPath().c_str(), ::geteuid(), *group), 0);
  ASSERT_EQ(::chmod(listPath().c_str(), 0660), 0);
  std::string lockPath = lockPathFor(listPath());
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ::close(fd);
  loadList();
  addAndSave(sampleBoard(2));
  EXPECT_FALSE(loggedNotSaved(host));
  struct stat lock = statOf(lockPath);
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
  EXPECT_EQ(lock.st_gid, *group);
}

// Runs what in a child process as user uid with group gid (its only group) and returns its
// exit code.
int asUser(uid_t uid, gid_t gid, const std::function<int()>& what) {
  return runInChildren(1, [&](int) {
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return 90;
    return what();
  })[0];
}

// 0: this process took the lock; 1: it was refused.
int tryToLock(const std::string& listPath) {
  std::string error;
  FileLock lock(listPath, 0, error);
  return lock.held() ? 0 : 1;
}

TEST_F(ListFileAccessTest, OnlyUsersWhoMayWriteTheListCanTakeItsLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as several users";
  constexpr uid_t OWNER = 4321, MEMBER = 4323, STRANGER = 4324;
  constexpr gid_t GROUP = 4322, OTHERS = 4325;
  ASSERT_EQ(::chmod(host.directory().c_str(), 0777), 0);  // anyone may create files there
  writeBoards(sampleBoards(1));
  ASSERT_EQ(::chown(listPath().c_str(), OWNER, GROUP), 0);
  ASSERT_EQ(::chmod(listPath().c_str(), 0664), 0);
  std::string path = listPath();
  std::string lockPath = lockPathFor(path);

  // No lock file yet: a user who may not write the list does not create one.
  EXPECT_EQ(asUser(STRANGER, OTHERS, [&] { return tryToLock(path); }), 1);
  EXPECT_FALSE(fs::exists(lockPath));
  // A member of the list's group creates it, and so the owner and the other members can use it.
  EXPECT_EQ(asUser(MEMBER, GROUP, [&] { return tryToLock(path); }), 0);
  ASSERT_TRUE(fs::exists(lockPath));
  EXPECT_EQ(asUser(OWNER, GROUP, [&] { return tryToLock(path); }), 0);
  EXPECT_EQ(asUser(4326, GROUP, [&] { return tryToLock(path); }), 0);
  // The stranger can neither take it nor open it at all.
  EXPECT_EQ(asUser(STRANGER, OTHERS, [&] { return tryToLock(path); }), 1);
  EXPECT_EQ(asUser(STRANGER, OTHERS,
                   [&] {
                     int fd = ::open(lockPath.c_str(), O_RDONLY);
                     return fd < 0 && errno == EACCES ? 1 : 0;
                   }),
            1);
}

}  // namespace
}  // namespace razized
