// The I/O layer and the real line on socket pairs, pipes and terminals: partial writes, EAGAIN,
// a caller that is gone or takes nothing, hang-ups seen on read, telnet on the wire, the stop
// signals in every wait.
#include "line/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bytes.h"
#include "line/connection.h"
#include "line/signals.h"

namespace razized {
namespace {

struct SocketPair {
  int ours = -1;
  int theirs = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      ours = fds[0];
      theirs = fds[1];
    }
    int small = 4096;
    setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(theirs, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  ~SocketPair() {
    if (ours >= 0) close(ours);
    if (theirs >= 0) close(theirs);
  }
  void closeTheirs() {
    close(theirs);
    theirs = -1;
  }
};

std::string pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

std::string readAll(int fd, size_t size) {
  std::string got;
  while (got.size() < size) {
    if (waitReadable(fd, 2'000'000) != WaitStatus::Ready) break;
    if (readAvailable(fd, got) != ReadStatus::Data) break;
  }
  return got;
}

constexpr int64_t LONG_MICROS = 60'000'000;

int flagsOf(int fd) {
  return fcntl(fd, F_GETFL);
}

TEST(LineEnd, SocketWriteFinishesThroughPartialWritesAndLeavesItsFlags) {
  ignoreSigpipe();
  SocketPair pair;
  ASSERT_GE(pair.ours, 0);
  int flags = flagsOf(pair.ours);
  const std::string sent = pattern(1 << 20);
  WriteStatus status = WriteStatus::Gone;
  std::thread writer([&] {
    LineEnd out(pair.ours, true);
    status = out.write(sent, monotonicMicros() + LONG_MICROS, -1);
  });
  std::string got = readAll(pair.theirs, sent.size());
  writer.join();
  EXPECT_EQ(status, WriteStatus::Done);
  EXPECT_TRUE(got == sent) << "got " << got.size() << " bytes of " << sent.size();
  EXPECT_EQ(flagsOf(pair.ours), flags);
}

// A pipe and a terminal as a BBS hands them over: written through, their flags untouched.
struct InheritedCase {
  const char* name;
  bool terminal;
};

void PrintTo(const InheritedCase& c, std::ostream* os) {
  *os << c.name;
}

class LineEndInherited : public ::testing::TestWithParam<InheritedCase> {};

TEST_P(LineEndInherited, WritesEverythingAndLeavesTheFlags) {
  int writeFd = -1;
  int readFd = -1;
  if (GetParam().terminal) {
    ASSERT_EQ(openpty(&readFd, &writeFd, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(writeFd, &raw);
    cfmakeraw(&raw);
    tcsetattr(writeFd, TCSANOW, &raw);
  } else {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    readFd = fds[0];
    writeFd = fds[1];
  }
  int flags = flagsOf(writeFd);
  const std::string sent = pattern(256 * 1024);
  WriteStatus status = WriteStatus::Gone;
  std::thread writer([&] {
    LineEnd out(writeFd, true);
    status = out.write(sent, monotonicMicros() + LONG_MICROS, -1);
  });
  std::string got = readAll(readFd, sent.size());
  writer.join();
  EXPECT_EQ(status, WriteStatus::Done);
  EXPECT_TRUE(got == sent) << "got " << got.size() << " bytes of " << sent.size();
  EXPECT_EQ(flagsOf(writeFd), flags);
  close(readFd);
  close(writeFd);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, LineEndInherited,
                         ::testing::Values(InheritedCase{"pipe", false},
                                           InheritedCase{"terminal", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineEnd, PeerGoneIsGoneNotASignal) {
  ignoreSigpipe();
  SocketPair pair;
  pair.closeTheirs();
  LineEnd out(pair.ours, true);
  EXPECT_EQ(out.write("hello", monotonicMicros() + LONG_MICROS, -1), WriteStatus::Gone);
}

TEST(LineEnd, StopsAtTheGiveUpTimeWhileThePeerTakesNothing) {
  SocketPair pair;
  LineEnd out(pair.ours, true);
  EXPECT_EQ(out.write(pattern(1 << 20), monotonicMicros() + 100'000, -1), WriteStatus::Stopped);
}

TEST(LineEnd, StopsWhenTheWakeDescriptorIsReadable) {
  SocketPair pair;
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ASSERT_EQ(write(wake[1], "!", 1), 1);
  LineEnd out(pair.ours, true);
  EXPECT_EQ(out.write(pattern(1 << 20), monotonicMicros() + LONG_MICROS, wake[0]),
            WriteStatus::Stopped);
  close(wake[0]);
  close(wake[1]);
}

TEST(ReadAvailable, EndOfFileAndResetAreClosed) {
  SocketPair pair;
  pair.closeTheirs();
  std::string got;
  EXPECT_EQ(waitReadable(pair.ours, 1'000'000), WaitStatus::Ready);
  EXPECT_EQ(readAvailable(pair.ours, got), ReadStatus::Closed);
}

TEST(WaitReadable, TimesOutWithNothingAndSeesDataAtOnce) {
  SocketPair pair;
  int64_t before = monotonicMicros();
  EXPECT_EQ(waitReadable(pair.ours, 30'000), WaitStatus::Timeout);
  EXPECT_GE(monotonicMicros() - before, 30'000);
  ASSERT_EQ(write(pair.theirs, "k", 1), 1);
  EXPECT_EQ(waitReadable(pair.ours, 5'000'000), WaitStatus::Ready);
}

TEST(IsSocket, TellsSocketsFromPipes) {
  SocketPair pair;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_TRUE(isSocket(pair.ours));
  EXPECT_FALSE(isSocket(pipeFds[0]));
  EXPECT_FALSE(isSocket(-1));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(FdConnection, TelnetLineDecodesAnswersAndEscapes) {
  SocketPair pair;
  FdConnection line(pair.ours, pair.ours, true);
  // The peer offers to send its window size and types "a", 0xFF (doubled) and "b".
  const std::string wire =
      "\xff\xfb\x1f"
      "a\xff\xff"
      "b";
  ASSERT_EQ(write(pair.theirs, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  std::string data;
  EXPECT_EQ(line.receive(data, 1'000'000), Received::Data);
  EXPECT_EQ(data,
            "a\xff"
            "b");
  EXPECT_TRUE(line.send("x\xffy"));
  EXPECT_EQ(readAll(pair.theirs, 7),
            "\xff\xfe\x1f"
            "x\xff\xff"
            "y");
}

TEST(FdConnection, OnlyCommandsIsNothingForTheDoor) {
  SocketPair pair;
  FdConnection line(pair.ours, pair.ours, true);
  ASSERT_EQ(write(pair.theirs, "\xff\xf1", 2), 2);  // NOP
  std::string data;
  EXPECT_EQ(line.receive(data, 1'000'000), Received::Nothing);
  EXPECT_EQ(data, "");
}

TEST(FdConnection, HangUpIsClosed) {
  SocketPair pair;
  FdConnection line(pair.ours, pair.ours, false);
  pair.closeTheirs();
  std::string data;
  EXPECT_EQ(line.receive(data, 1'000'000), Received::Closed);
  EXPECT_FALSE(line.send("anyone there?"));
}

TEST(FdConnection, CallerTakingNothingCountsAsGoneAfterTheStallLimit) {
  SocketPair pair;
  FdConnection line(pair.ours, pair.ours, false);
  line.setWriteStallLimitMicros(200'000);
  int64_t before = monotonicMicros();
  EXPECT_FALSE(line.send(pattern(1 << 20)));
  int64_t took = monotonicMicros() - before;
  EXPECT_GE(took, 200'000);
  EXPECT_LT(took, 3'000'000);
}

// Stop signals.

class StopSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override { StopSignals::clear(); }
  void TearDown() override { StopSignals::clear(); }
};

TEST_F(StopSignalsTest, ASignalThatCameJustBeforeAWaitEndsItAtOnce) {
  SocketPair pair;
  StopSignals stop;
  ASSERT_TRUE(stop.active());
  raise(SIGTERM);  // after any look at a flag, before the wait
  EXPECT_EQ(waitReadable(pair.ours, LONG_MICROS, StopSignals::descriptor()),
            WaitStatus::Interrupted);
  EXPECT_EQ(StopSignals::take(), SIGTERM);
  EXPECT_EQ(StopSignals::received(), SIGTERM);
}

TEST_F(StopSignalsTest, ALineWaitingForeverEndsOnAStopSignal) {
  SocketPair pair;
  StopSignals stop;
  FdConnection line(pair.ours, pair.ours, true);
  raise(SIGHUP);
  std::string data;
  EXPECT_EQ(line.receive(data, WAIT_FOREVER), Received::Stopped);
  EXPECT_EQ(line.stopSignal(), SIGHUP);
}

TEST_F(StopSignalsTest, AWriteTheCallerDoesNotTakeEndsOnAStopSignal) {
  SocketPair pair;
  StopSignals stop;
  FdConnection line(pair.ours, pair.ours, false);
  line.setWriteStallLimitMicros(LONG_MICROS);
  raise(SIGINT);
  EXPECT_FALSE(line.send(pattern(1 << 20)));
  EXPECT_EQ(line.stopSignal(), SIGINT);
}

TEST_F(StopSignalsTest, ASignalNeverTakenDoesNotKillTheProcessWhenTheyGo) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      StopSignals stop;
      raise(SIGTERM);
    }
    _exit(StopSignals::received() == SIGTERM ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace razized
