// The one bounded read loop and the descriptor that closes itself: a read up to the limit is
// whole, one byte over is refused with what was there before kept, and a descriptor closes
// on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "files/descriptor.h"
#include "files/files.h"

namespace razized {
namespace {

// A pipe whose writer sends size bytes in small pieces, then closes.
Descriptor pipeWith(size_t size, std::thread& writer) {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) return Descriptor();
  signal(SIGPIPE, SIG_IGN);  // the reader may stop early: the writer then sees EPIPE
  writer = std::thread([out = ends[1], size] {
    std::string piece(100, 'x');
    for (size_t sent = 0; sent < size;) {
      size_t n = std::min(piece.size(), size - sent);
      ssize_t w = write(out, piece.data(), n);
      if (w <= 0) break;
      sent += static_cast<size_t>(w);
    }
    close(out);
  });
  return Descriptor(ends[0]);
}

struct BoundCase {
  size_t size;
  size_t limit;
  BoundedRead result;
};

class ReadUpTo : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReadUpTo, KeepsWhatCameWithinTheLimitAndWhatWasThereBefore) {
  std::thread writer;
  Descriptor in = pipeWith(GetParam().size, writer);
  ASSERT_TRUE(in.valid());
  std::string out = "before";
  BoundedRead result = readUpTo(in.get(), GetParam().limit, out);
  in.reset();  // a writer still sending past the limit gets EPIPE and stops
  writer.join();
  EXPECT_EQ(result, GetParam().result);
  if (result == BoundedRead::Done) {
    EXPECT_EQ(out, "before" + std::string(GetParam().size, 'x'));
  } else {
    EXPECT_EQ(out, "before");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadUpTo,
                         ::testing::Values(BoundCase{0, 10, BoundedRead::Done},
                                           BoundCase{1000, 1000, BoundedRead::Done},
                                           BoundCase{1001, 1000, BoundedRead::TooLarge},
                                           BoundCase{200000, 65536, BoundedRead::TooLarge}));

TEST(ReadUpTo, AReadThatFailsIsFailedWithErrno) {
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);  // open, but not for reading
  ASSERT_GE(fd, 0);
  Descriptor out(fd);
  std::string text = "kept";
  EXPECT_EQ(readUpTo(out.get(), 100, text), BoundedRead::Failed);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(text, "kept");
}

TEST(Descriptor, ClosesWhenItGoesAndHandsOverOnMove) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    Descriptor first(fd);
    Descriptor second = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open while second lives
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  Descriptor kept(open("/dev/null", O_RDONLY | O_CLOEXEC));
  int released = kept.release();
  EXPECT_FALSE(kept.valid());
  EXPECT_NE(fcntl(released, F_GETFD), -1);  // release gives it up without closing it
  close(released);
}

}  // namespace
}  // namespace razized
