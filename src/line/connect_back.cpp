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

#include "files/descriptor.h"
#include "line/io.h"
#include "model/address.h"
#include "model/board_text.h"
#include "net/socket.h"

namespace razized {

std::string ConnectTarget::text() const {
  return host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
}

bool parseConnectTarget(std::string_view text, ConnectTarget& target, std::string& error) {
  text = trimSpaces(text);
  ConnectTarget parsed;
  std::string_view port = text;
  Address address = parseAddress(text);
  if (address.connectable()) {
    if (address.kind != AddressKind::Telnet || address.schemeWritten || !address.login.empty()) {
      error = "give the port, or HOST:PORT";
      return false;
    }
    if (!address.portWritten) {
      error = address.host.find(':') != std::string::npos
                  ? "an IPv6 address is written [ADDRESS]:PORT"
                  : "no port after the host";
      return false;
    }
    parsed.host = address.host;
    port = text.substr(text.find_last_of(": \t") + 1);
  } else if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    error = "\"" + std::string(text) + "\" is not a port or HOST:PORT (" + address.reason + ")";
    return false;
  }
  // A port written as one, from 1 and without a leading 0.
  std::optional<uint16_t> number = portNumber(port);
  if (!number || port.front() == '0') {
    error = "\"" + std::string(port) + "\" is not a port (1 to 65535)";
    return false;
  }
  parsed.port = std::to_string(*number);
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
  Descriptor fd;
  int lastError = ECONNREFUSED;
  for (const addrinfo* a = addresses; a != nullptr && !fd; a = a->ai_next) {
    fd = connectWithin(a->ai_addr, a->ai_addrlen, timeoutMs, lastError);
  }
  ::freeaddrinfo(addresses);
  if (!fd) error = "cannot connect to " + target.text() + ": " + std::strerror(lastError);
  return fd.release();  // the visit's line until the process ends
}

}  // namespace razized
