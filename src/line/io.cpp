// The I/O layer: poll with a timeout, read what is there, write through partial writes without
// a flag on a shared descriptor.
#include "line/io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/descriptor.h"

namespace razized {

namespace {

// Major number of /dev/tty, /dev/console and /dev/ptmx: opened once more, these give another
// terminal than the one the descriptor is (a new pty, say), so they are never reopened.
constexpr unsigned TTYAUX_MAJOR = 5;

timespec toTimespec(int64_t micros) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(micros / 1000000);
  ts.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
  return ts;
}

// A non-blocking description of this process's own for the terminal fd is, or none.
Descriptor reopenTerminal(int fd) {
  struct stat st {};
  if (!isatty(fd) || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) ||
      major(st.st_rdev) == TTYAUX_MAJOR) {
    return Descriptor();
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  Descriptor own(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat again {};
  if (!own || fstat(own.get(), &again) != 0 || again.st_rdev != st.st_rdev) return Descriptor();
  return own;
}

ReadStatus readFrom(int fd, std::string& out, bool socket) {
  char buffer[4096];
  for (;;) {
    ssize_t n =
        socket ? recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) : ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      return ReadStatus::Data;
    }
    if (n == 0) return ReadStatus::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::Nothing;
    return ReadStatus::Closed;  // EIO on a hung-up terminal, ECONNRESET on a socket
  }
}

}  // namespace

int64_t monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void ignoreSigpipe() {
  signal(SIGPIPE, SIG_IGN);
}

WaitStatus waitReadable(int fd, int64_t timeoutMicros, int wakeFd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  timespec ts = toTimespec(timeoutMicros < 0 ? 0 : timeoutMicros);
  int n = ppoll(p, wakeFd >= 0 ? 2 : 1, timeoutMicros < 0 ? nullptr : &ts, nullptr);
  if (n < 0) return errno == EINTR ? WaitStatus::Interrupted : WaitStatus::Failed;
  if (n == 0) return WaitStatus::Timeout;
  if (p[0].revents & POLLNVAL) return WaitStatus::Failed;
  if (wakeFd >= 0 && p[1].revents != 0) return WaitStatus::Interrupted;
  return WaitStatus::Ready;  // POLLIN, POLLHUP or POLLERR: the read tells which
}

ReadStatus readAvailable(int fd, std::string& out) {
  return readFrom(fd, out, isSocket(fd));
}

LineEnd::LineEnd(int fd, bool writing) : fd_(fd) {
  if (isSocket(fd)) {
    mode_ = Mode::Socket;
  } else if (writing && (own_ = reopenTerminal(fd))) {
    mode_ = Mode::Own;
  }
}

ReadStatus LineEnd::read(std::string& out) {
  return readFrom(fd(), out, mode_ == Mode::Socket);
}

WriteStatus LineEnd::write(std::string_view bytes, int64_t giveUpAtMicros, int wakeFd) {
  while (!bytes.empty()) {
    ssize_t n = -1;
    switch (mode_) {
      case Mode::Socket:
        n = send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      case Mode::Own:
        n = ::write(own_.get(), bytes.data(), bytes.size());
        break;
      case Mode::PollFirst: {
        WriteStatus ready = waitWritable(giveUpAtMicros, wakeFd);
        if (ready != WriteStatus::Done) return ready;
        n = ::write(fd_, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
        break;
      }
    }
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WriteStatus ready = waitWritable(giveUpAtMicros, wakeFd);
      if (ready != WriteStatus::Done) return ready;
      continue;
    }
    return WriteStatus::Gone;  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
  return WriteStatus::Done;
}

// Done: the line can take bytes now.
WriteStatus LineEnd::waitWritable(int64_t giveUpAtMicros, int wakeFd) {
  for (;;) {
    int64_t left = giveUpAtMicros - monotonicMicros();
    if (left <= 0) return WriteStatus::Stopped;
    pollfd p[2] = {{fd(), POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    timespec ts = toTimespec(left);
    int n = ppoll(p, wakeFd >= 0 ? 2 : 1, &ts, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteStatus::Gone;
    if (n == 0) continue;  // the time is looked at again above
    if (wakeFd >= 0 && p[1].revents != 0) return WriteStatus::Stopped;
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return WriteStatus::Gone;
    return WriteStatus::Done;
  }
}

bool isSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace razized
