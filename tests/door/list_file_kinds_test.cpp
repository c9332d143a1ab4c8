// A list file that is no plain file of a list's size (a FIFO, a device, a huge file) is refused
// like an unreadable one: a log line and the end of the run, never a hang or a huge read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "boards/list_file.h"
#include "door/door.h"
#include "door_fixture.h"
#include "host/files.h"

namespace razized {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

struct KindCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* logged;  // part of the log line that says why
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

const KindCase KIND_CASES[] = {
    {"FifoWithoutAWriter",
     [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
     "not a regular file"},
    {"LinkToDevZero",
     [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
     "not a regular file"},
    {"LinkToDevNull",
     [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); },
     "not a regular file"},
    {"FileAboveTheBound",
     [](const std::string& path) {
       int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
       ASSERT_GE(fd, 0);
       ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(LIST_FILE_MAX_BYTES) + 1), 0);
       ::close(fd);
     },
     "larger than"},
};

class ListFileKindTest : public DoorTest, public ::testing::WithParamInterface<KindCase> {};

// Codes of the child that runs the door.
enum : int { REFUSED = 0, NOT_REFUSED = 1, NOT_LOGGED = 2 };

TEST_P(ListFileKindTest, IsRefusedWithALogLineWithoutBlocking) {
  GetParam().make(listPath());
  ASSERT_FALSE(HasFatalFailure());
  struct stat before {};
  ASSERT_EQ(::lstat(listPath().c_str(), &before), 0);
  // In a child that the alarm ends, so that a read that blocks or never ends fails the test
  // instead of hanging it; its memory is bounded where the sanitizer allows.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(60);
    if (!ADDRESS_SANITIZER) {
      rlimit limit{1L << 30, 1L << 30};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    host.type("\r");
    RunEnd end = runDoor(host);
    if (end != RunEnd::ListUnreadable) ::_exit(NOT_REFUSED);
    for (const std::string& line : host.logLines()) {
      if (line.find(GetParam().logged) != std::string::npos) ::_exit(REFUSED);
    }
    ::_exit(NOT_LOGGED);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the door was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), REFUSED);
  // Whatever it is, it is left as it was.
  struct stat after {};
  ASSERT_EQ(::lstat(listPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListFileKindTest, ::testing::ValuesIn(KIND_CASES),
                         [](const ::testing::TestParamInfo<KindCase>& param) {
                           return std::string(param.param.name);
                         });

// A list that becomes a FIFO while the door runs: the save refuses it and leaves it alone.
TEST_F(DoorTest, ListReplacedByAFifoIsNeitherReadNorReplacedOnSave) {
  loadSampleBoards(2);
  std::filesystem::remove(listPath());
  ASSERT_EQ(::mkfifo(listPath().c_str(), 0644), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(60);
    ++boardCount;
    storeBoardRecord(boardCount, sampleBoard(3));
    saveBoardTable();
    for (const std::string& line : host.logLines()) {
      if (line.find("not a regular file") != std::string::npos) ::_exit(REFUSED);
    }
    ::_exit(NOT_LOGGED);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the door was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), REFUSED);
  struct stat st {};
  ASSERT_EQ(::lstat(listPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace razized
