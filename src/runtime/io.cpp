// The I/O layer: poll with a timeout, read what is there, write through partial writes.
#include "runtime/io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace razized {

namespace {

// How long one wait for a writable descriptor lasts before shouldStop is asked again.
constexpr int WRITE_SLICE_MS = 100;

timespec toTimespec(int64_t micros) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(micros / 1000000);
  ts.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
  return ts;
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

WaitStatus waitReadable(int fd, int64_t timeoutMicros) {
  pollfd p{fd, POLLIN, 0};
  timespec ts = toTimespec(timeoutMicros < 0 ? 0 : timeoutMicros);
  int n = ppoll(&p, 1, &ts, nullptr);
  if (n < 0) return errno == EINTR ? WaitStatus::Interrupted : WaitStatus::Failed;
  if (n == 0) return WaitStatus::Timeout;
  if (p.revents & POLLNVAL) return WaitStatus::Failed;
  return WaitStatus::Ready;  // POLLIN, POLLHUP or POLLERR: the read tells which
}

ReadStatus readAvailable(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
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

WriteStatus writeAll(int fd, std::string_view bytes, const std::function<bool()>& shouldStop) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (shouldStop && shouldStop()) return WriteStatus::Stopped;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int r = poll(&p, 1, WRITE_SLICE_MS);
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return WriteStatus::Gone;
      if (r < 0 && errno != EINTR) return WriteStatus::Gone;
      if (shouldStop && shouldStop()) return WriteStatus::Stopped;
      continue;
    }
    return WriteStatus::Gone;  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
  return WriteStatus::Done;
}

int setNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) < 0) return -1;
  return flags;
}

void restoreFlags(int fd, int flags) {
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

bool isSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace razized
