// The benchmarks' floor: a process that answers each byte on a socket at once, and nothing more.
//
//   bench_echo_peer FD
//
// It sends one byte as soon as it runs (the floor for start-up to first byte), then echoes
// whatever arrives on FD until the peer closes it.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = std::atoi(argv[1]);
  if (!writeAll(fd, "R", 1)) return 1;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    if (!writeAll(fd, buffer, n)) return 1;
  }
}
