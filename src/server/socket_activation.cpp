// Socket activation: the listening socket systemd opened for the server, found and checked.
#include "server/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace razized {

namespace {

// A whole decimal number from 0 up; -1 otherwise.
long wholeNumber(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' ? value : -1;
}

// Why fd cannot be the server's listening socket; empty when it can.
std::string unusableListener(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return "descriptor " + std::to_string(fd) + " is not open";
  if (!S_ISSOCK(status.st_mode)) return "descriptor " + std::to_string(fd) + " is not a socket";
  int type = 0;
  int listening = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return "descriptor " + std::to_string(fd) + " is not a stream socket";
  }
  length = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0) {
    // With Accept=yes systemd passes one caller's connection: that is for --socket, not serve.
    return "descriptor " + std::to_string(fd) +
           " is not a listening socket (a socket unit for serve needs Accept=no)";
  }
  return {};
}

}  // namespace

int handedOverSocketCount(const char* listenPid, const char* listenFds, pid_t self) {
  if (listenPid == nullptr || listenFds == nullptr) return 0;
  long pid = wholeNumber(listenPid);
  if (pid <= 0) return -1;
  // Meant for another process (the one systemd started, which then started this one).
  if (pid != static_cast<long>(self)) return 0;
  long count = wholeNumber(listenFds);
  return count < 0 || count > 1000 ? -1 : static_cast<int>(count);
}

int takeHandedOverListener(std::string& error) {
  int count = handedOverSocketCount(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), getpid());
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (count < 0) {
    error = "LISTEN_PID or LISTEN_FDS is not a valid number";
    return -1;
  }
  if (count == 0) return -1;
  if (count > 1) {
    error = "systemd passed " + std::to_string(count) +
            " sockets; razized serve listens on one (one ListenStream= in the socket unit)";
    return -1;
  }
  int fd = HANDED_OVER_FIRST_FD;
  error = unusableListener(fd);
  if (!error.empty()) return -1;
  int fdFlags = fcntl(fd, F_GETFD);
  int flFlags = fcntl(fd, F_GETFL);
  if (fdFlags < 0 || flFlags < 0 || fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != 0 ||
      fcntl(fd, F_SETFL, flFlags | O_NONBLOCK) != 0) {
    error = "descriptor 3: " + std::string(std::strerror(errno));
    return -1;
  }
  return fd;
}

}  // namespace razized
