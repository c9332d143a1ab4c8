// The checks of the kinds of line: a terminal for a local visit, standard input and output that
// a caller can be on, a socket.
#include "runtime/link_kinds.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "line/io.h"

namespace razized {

namespace {

// Each burst of the door's output is one write: send it at once rather than let Nagle's
// algorithm hold it for the caller's acknowledgement of the last one. Not a TCP socket: no-op.
void sendWithoutDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

bool terminalIsThere(int in, int out, std::string& error) {
  if (!isatty(in) || !isatty(out)) {
    error = "--local needs a terminal on standard input and output";
    return false;
  }
  return true;
}

bool standardLineIsThere(int, int, std::string&) {
  return true;
}

bool socketIsThere(int in, int, std::string& error) {
  if (!isSocket(in)) {
    error = "descriptor " + std::to_string(in) + " is not a socket";
    return false;
  }
  sendWithoutDelay(in);
  return true;
}

}  // namespace razized
