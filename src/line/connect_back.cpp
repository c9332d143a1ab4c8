// Parses --connect's target and connects to it, without waiting without end.
#include "line/connect_back.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "line/io.h"

namespace razized {

namespace {

bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.front() == '0') return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return std::stoi(std::string(text)) <= 65535;
}

// One attempt: a non-blocking connect, then at most timeoutMs for it to finish.
int connectOnce(const addrinfo& address, int timeoutMs, int& error) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    socklen_t length = sizeof error;
    if (ready == 0) {
      error = ETIMEDOUT;
    } else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (ready <= 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  // The socket is this process's own; its line is written and read like any other, blocking.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string ConnectTarget::text() const {
  bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

bool parseConnectTarget(std::string_view text, ConnectTarget& target, std::string& error) {
  ConnectTarget parsed;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
    parsed.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (text.find(':', colon + 1) != std::string_view::npos) {
      error = "an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
    parsed.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  if (parsed.host.empty()) {
    error = "no host before the port";
    return false;
  }
  if (!isPort(port)) {
    error = "\"" + std::string(port) + "\" is not a port (1 to 65535)";
    return false;
  }
  parsed.port = std::string(port);
  target = parsed;
  return true;
}

int connectToTarget(const ConnectTarget& target, int timeoutMs, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  int status = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &addresses);
  if (status != 0) {
    error = "cannot connect to " + target.text() + ": " + ::gai_strerror(status);
    return -1;
  }
  int fd = -1;
  int lastError = ECONNREFUSED;
  for (const addrinfo* a = addresses; a != nullptr && fd < 0; a = a->ai_next) {
    fd = connectOnce(*a, timeoutMs, lastError);
  }
  ::freeaddrinfo(addresses);
  if (fd < 0) error = "cannot connect to " + target.text() + ": " + std::strerror(lastError);
  return fd;
}

}  // namespace razized
