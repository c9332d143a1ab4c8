// --connect: the door dials a port the BBS listens on (ENiGMA's socket mode) and runs the visit
// on that connection, raw bytes both ways.
#pragma once

#include <string>
#include <string_view>

namespace razized {

// Where to connect: a port on 127.0.0.1 unless a host is given.
struct ConnectTarget {
  std::string host = "127.0.0.1";
  std::string port;
  // HOST:PORT as given, for messages ([HOST]:PORT for an IPv6 address).
  std::string text() const;
};

// PORT, HOST:PORT or [IPV6]:PORT; the port 1 to 65535. false with error set otherwise.
bool parseConnectTarget(std::string_view text, ConnectTarget& target, std::string& error);

// Connects to each address of the target in turn, each attempt bounded by timeoutMs; the
// connected socket (blocking, close-on-exec) or -1 with error set.
int connectToTarget(const ConnectTarget& target, int timeoutMs, std::string& error);

}  // namespace razized
