// A list file that is no plain file of a list's size (a FIFO, a device, a huge file) is refused
// like an unreadable one: a log line and the end of the run, never a hang or a huge read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "boards/list_file.h"
#include "door/door.h"
#include "door_fixture.h"
#include "files/files.h"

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

// Runs what in a child that an alarm ends, so that a read that blocks or never ends fails the
// test instead of hanging it; its memory is bounded where the sanitizer allows. Returns the
// child's exit code, or 128 + the signal that killed it.
int inBoundedChild(const std::function<int()>& what) {
  return runInChildren(1, [&](int) {
    ::alarm(60);
    if (!ADDRESS_SANITIZER) {
      rlimit limit{1L << 30, 1L << 30};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    return what();
  })[0];
}

bool logged(const ScriptedHost& host, const std::string& text) {
  for (const std::string& line : host.logLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_P(ListFileKindTest, IsRefusedWithALogLineWithoutBlocking) {
  GetParam().make(listPath());
  ASSERT_FALSE(HasFatalFailure());
  struct stat before {};
  ASSERT_EQ(::lstat(listPath().c_str(), &before), 0);
  int code = inBoundedChild([&] {
    host.type("\r");
    if (runDoor(host) != RunEnd::ListUnreadable) return NOT_REFUSED;
    return logged(host, GetParam().logged) ? REFUSED : NOT_LOGGED;
  });
  EXPECT_EQ(code, REFUSED) << "128 and more: killed by that signal less 128";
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
  int code = inBoundedChild([&] {
    if (saveListChange(boardAdded(sampleBoard(3))).landed()) return NOT_REFUSED;
    return logged(host, "not a regular file") ? REFUSED : NOT_LOGGED;
  });
  EXPECT_EQ(code, REFUSED) << "128 and more: killed by that signal less 128";
  struct stat st {};
  ASSERT_EQ(::lstat(listPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace razized
