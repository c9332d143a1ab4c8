// The socket module on loopback: listen, accept, connect within a deadline, and options whose
// results are checked.
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace razized {
namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

const sockaddr* asAddress(const sockaddr_in& in) {
  return reinterpret_cast<const sockaddr*>(&in);
}

// A listener on 127.0.0.1 at a port the kernel picks, and that port.
Descriptor listenAnywhere(uint16_t& port) {
  sockaddr_in address = loopback(0);
  int error = 0;
  Descriptor listener = listenOn(asAddress(address), sizeof address, 4, error);
  EXPECT_TRUE(listener.valid()) << std::strerror(error);
  socklen_t length = sizeof address;
  getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

int intOption(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(fd, level, name, &value, &length);
  return value;
}

TEST(Sockets, ConnectWithinReachesTheListenerAndGivesABlockingSocket) {
  uint16_t port = 0;
  Descriptor listener = listenAnywhere(port);
  ASSERT_TRUE(listener.valid());
  sockaddr_storage peer{};
  socklen_t length = 0;
  int error = 0;
  EXPECT_FALSE(acceptCall(listener.get(), peer, length, error).valid());
  EXPECT_EQ(error, EAGAIN);  // the listener does not block, and nobody has called yet

  sockaddr_in target = loopback(port);
  Descriptor caller = connectWithin(asAddress(target), sizeof target, 5000, error);
  ASSERT_TRUE(caller.valid()) << std::strerror(error);
  EXPECT_EQ(fcntl(caller.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(caller.get(), F_GETFD) & FD_CLOEXEC, 0);

  Descriptor call = acceptCall(listener.get(), peer, length, error);
  ASSERT_TRUE(call.valid()) << std::strerror(error);
  EXPECT_EQ(length, sizeof(sockaddr_in));
  EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&peer)->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_NE(fcntl(call.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(Sockets, ConnectWithinToAClosedPortSaysRefused) {
  uint16_t port = 0;
  listenAnywhere(port);  // the listener is closed at once: nobody listens on port now
  sockaddr_in target = loopback(port);
  int error = 0;
  EXPECT_FALSE(connectWithin(asAddress(target), sizeof target, 5000, error).valid());
  EXPECT_EQ(error, ECONNREFUSED);
}

TEST(Sockets, OptionsAreSetOnATcpSocketAndRefusedElsewhere) {
  uint16_t port = 0;
  Descriptor listener = listenAnywhere(port);
  sockaddr_in target = loopback(port);
  int error = 0;
  Descriptor tcp = connectWithin(asAddress(target), sizeof target, 5000, error);
  ASSERT_TRUE(tcp.valid()) << std::strerror(error);
  EXPECT_TRUE(sendWithoutDelay(tcp.get()));
  EXPECT_EQ(intOption(tcp.get(), IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_TRUE(keepAlive(tcp.get(), 120, 30, 4));
  EXPECT_EQ(intOption(tcp.get(), SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(intOption(tcp.get(), IPPROTO_TCP, TCP_KEEPIDLE), 120);
  EXPECT_EQ(intOption(tcp.get(), IPPROTO_TCP, TCP_KEEPCNT), 4);

  int unix[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, unix), 0);
  Descriptor a(unix[0]), b(unix[1]);
  EXPECT_TRUE(sendWithoutDelay(a.get()));  // no Nagle delay there to turn off
  EXPECT_FALSE(keepAlive(a.get(), 120, 30, 4));

  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  Descriptor in(ends[0]), out(ends[1]);
  EXPECT_FALSE(setSocketOption(in.get(), SOL_SOCKET, SO_KEEPALIVE, 1));
  EXPECT_EQ(errno, ENOTSOCK);
}

}  // namespace
}  // namespace razized
