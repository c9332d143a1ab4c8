// The I/O layer and the real line on socket pairs and pipes: partial writes, EAGAIN, a caller
// that is gone or takes nothing, hang-ups seen on read, telnet on the wire.
#include "runtime/io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "runtime/connection.h"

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

TEST(WriteAll, FinishesThroughPartialWritesAndEagain) {
  ignoreSigpipe();
  SocketPair pair;
  ASSERT_GE(pair.ours, 0);
  setNonBlocking(pair.ours, true);
  const std::string sent = pattern(1 << 20);
  WriteStatus status = WriteStatus::Gone;
  std::thread writer([&] { status = writeAll(pair.ours, sent, nullptr); });
  std::string got = readAll(pair.theirs, sent.size());
  writer.join();
  EXPECT_EQ(status, WriteStatus::Done);
  EXPECT_TRUE(got == sent) << "got " << got.size() << " bytes of " << sent.size();
}

TEST(WriteAll, PeerGoneIsGoneNotASignal) {
  ignoreSigpipe();
  SocketPair pair;
  pair.closeTheirs();
  EXPECT_EQ(writeAll(pair.ours, "hello", nullptr), WriteStatus::Gone);
}

TEST(WriteAll, StopsWhenAskedWhileThePeerTakesNothing) {
  SocketPair pair;
  setNonBlocking(pair.ours, true);
  int asked = 0;
  WriteStatus status = writeAll(pair.ours, pattern(1 << 20), [&] { return ++asked >= 3; });
  EXPECT_EQ(status, WriteStatus::Stopped);
  EXPECT_EQ(asked, 3);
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

}  // namespace
}  // namespace razized
