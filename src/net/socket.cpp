// The program's socket calls, each result checked.
#include "net/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cerrno>

namespace razized {

Descriptor listenOn(const sockaddr* address, socklen_t length, int backlog, int& error) {
  Descriptor fd(::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // The steps run in this order and stop at the first that fails, so errno is still that step's
  // own when it is read below. SO_REUSEADDR must come before bind, which is where it counts:
  // without it a restarted listener can get EADDRINUSE while old connections on the port are in
  // TIME_WAIT.
  if (!fd || !setSocketOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1) ||
      ::bind(fd.get(), address, length) != 0 || ::listen(fd.get(), backlog) != 0) {
    error = errno;
    return Descriptor();
  }
  error = 0;
  return fd;
}

Descriptor acceptCall(int listener, sockaddr_storage& peer, socklen_t& length, int& error) {
  // accept4 reads length as the room in peer and overwrites it with the size of the address it
  // stored, so it has to be set anew for every call.
  length = sizeof peer;
  // The accepted socket does not take O_NONBLOCK from the listener on Linux; with only
  // SOCK_CLOEXEC given it is a blocking one.
  Descriptor fd(::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
  error = fd ? 0 : errno;
  return fd;
}

Descriptor startConnect(const sockaddr* address, socklen_t length, int& error) {
  Descriptor fd(::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    error = errno;
    return fd;
  }
  if (::connect(fd.get(), address, length) == 0) {
    error = 0;
    return fd;
  }
  error = errno;
  // The one failure that keeps the socket: the connect goes on in the kernel. The caller waits
  // until the socket is writable and then asks connectResult how it went.
  if (error == EINPROGRESS) return fd;
  return Descriptor();
}

Descriptor startConnect(const IpAddress& address, uint16_t port, int& error) {
  // Large enough and aligned for either family. The zeroes also give an IPv6 address a flow label
  // and scope id of 0.
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr = address.v4;
    length = sizeof(sockaddr_in);
  } else if (address.family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = address.v6;
    length = sizeof(sockaddr_in6);
  } else {
    error = EAFNOSUPPORT;
    return Descriptor();
  }
  return startConnect(reinterpret_cast<sockaddr*>(&storage), length, error);
}

int connectResult(int fd) {
  // Reading SO_ERROR clears it, so the result of a connect can be had once; a second call would
  // return 0 even after a refused connect.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

Descriptor connectWithin(const sockaddr* address, socklen_t length, int timeoutMs, int& error) {
  Descriptor fd = startConnect(address, length, error);
  if (!fd) return fd;
  if (error == EINPROGRESS) {
    pollfd p{fd.get(), POLLOUT, 0};
    int ready;
    while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // A failed connect also makes the socket ready, so readiness alone proves nothing: a refused
    // one polls as ready and connectResult then gives ECONNREFUSED.
    error = ready == 0 ? ETIMEDOUT : ready < 0 ? errno : connectResult(fd.get());
    if (error != 0) return Descriptor();
  }
  // The socket is this process's own; its line is written and read like any other, blocking.
  int flags = ::fcntl(fd.get(), F_GETFL);
  // Takes away O_NONBLOCK alone and keeps the other status flags. On the way out error is already
  // 0, from startConnect or from connectResult.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    return Descriptor();
  }
  return fd;
}

bool setSocketOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

namespace {

bool isTcp(int fd) {
  int protocol = 0;
  socklen_t length = sizeof protocol;
  return ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 &&
         protocol == IPPROTO_TCP;
}

}  // namespace

bool sendWithoutDelay(int fd) {
  return !isTcp(fd) || setSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

// Stops at the first option refused, leaving those before it set. With 60, 10 and 6, a peer that
// vanishes is dropped about 60 + 6 * 10 = 120 seconds after it was last heard.
bool keepAlive(int fd, int idleSeconds, int intervalSeconds, int count) {
  return setSocketOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1) &&
         setSocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, idleSeconds) &&
         setSocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, intervalSeconds) &&
         setSocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT, count);
}

}  // namespace razized
