// The program's socket calls: listen, accept, a connect begun and one with a deadline, and the
// options set on a caller's socket, each with its result checked.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "files/descriptor.h"
#include "net/address_policy.h"

namespace razized {

// A listening TCP socket (non-blocking, close-on-exec, SO_REUSEADDR) bound to address; none,
// with error the errno, when any step fails.
Descriptor listenOn(const sockaddr* address, socklen_t length, int backlog, int& error);

// The next call waiting on a listening socket (close-on-exec), its peer in peer and length;
// none, with error the errno (EAGAIN when no call waits).
Descriptor acceptCall(int listener, sockaddr_storage& peer, socklen_t& length, int& error);

// Begins a non-blocking TCP connect. The socket, with error EINPROGRESS while the connect is
// under way and 0 when it finished at once; none, with error the errno, when it failed at once.
Descriptor startConnect(const sockaddr* address, socklen_t length, int& error);
// The same to an IPv4 or IPv6 address and port; error EAFNOSUPPORT for any other family.
Descriptor startConnect(const IpAddress& address, uint16_t port, int& error);
// The result of a connect that poll reported writable: 0 when connected, else the errno.
int connectResult(int fd);

// Connects within timeoutMs; the connected socket, blocking and close-on-exec, or none with
// error the errno (ETIMEDOUT when the time ran out).
Descriptor connectWithin(const sockaddr* address, socklen_t length, int timeoutMs, int& error);

// Sets an integer socket option; false with errno set when the socket refuses it.
bool setSocketOption(int fd, int level, int name, int value);

// A TCP socket sends each write at once (no Nagle delay). True for a socket that is not TCP,
// where there is no such delay; false with errno set when a TCP socket refuses it.
bool sendWithoutDelay(int fd);

// TCP keep-alive: a peer silent for idleSeconds is probed every intervalSeconds, and dropped
// after count probes without an answer. False with errno set when the socket refuses it.
bool keepAlive(int fd, int idleSeconds, int intervalSeconds, int count);

}  // namespace razized
