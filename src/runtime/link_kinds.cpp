// The checks of the kinds of line: a terminal for a local visit, standard input and output that
// a caller can be on, a socket.
#include "runtime/link_kinds.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "line/io.h"
#include "net/socket.h"

namespace razized {

bool terminalIsThere(int in, int out, std::string& error) {
  if (!isatty(in) || !isatty(out)) {
    error = "--local needs a terminal on standard input and output";
    return false;
  }
  return true;
}

// A BBS that hands its door a socket leaves standard input on /dev/null (Synchronet's I/O
// Method Socket, whose DOOR.SYS still says COM1:): a visit there would read its end at once and
// leave the caller back at the BBS without a word.
bool standardLineIsThere(int in, int out, std::string& error) {
  const char* instead =
      ", so no caller is on standard input and output: when the BBS gives the door a socket, "
      "start it with DOOR32.SYS (-D) or --socket and the socket's handle (Synchronet: -D %f "
      "with DOOR32.SYS, or --socket %H)";
  struct stat given {};
  struct stat null {};
  if (fstat(in, &given) != 0) {
    error = std::string("standard input is closed") + instead;
    return false;
  }
  if (S_ISCHR(given.st_mode) && stat("/dev/null", &null) == 0 && given.st_rdev == null.st_rdev) {
    error = std::string("standard input is /dev/null") + instead;
    return false;
  }
  int flags = fcntl(out, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    error = std::string("standard output is not open for writing") + instead;
    return false;
  }
  return true;
}

bool socketIsThere(int in, int, std::string& error) {
  if (!isSocket(in)) {
    error = "descriptor " + std::to_string(in) + " is not a socket";
    return false;
  }
  // Each burst of the door's output is one write: sent at once rather than held by Nagle's
  // algorithm for the caller's acknowledgement of the last one. A socket that refuses it still
  // carries the visit, only in bigger bursts.
  sendWithoutDelay(in);
  return true;
}

}  // namespace razized
