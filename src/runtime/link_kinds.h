// The kinds of line a visit runs on, one row each: its name for the log, where its bytes come in
// and go out, whether telnet is spoken on it, and how to tell it is usable. A new kind of line is
// a row here and the file that makes its line.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace razized {

enum class Link {
  Local,   // this process's terminal: raw mode, restored on every way out
  Stdio,   // raw bytes on standard input and output, no telnet
  Socket,  // a telnet socket
  // A socket of plain bytes: the BBS does the caller's telnet on its side (Synchronet's
  // passthru socket), so 0xFF is a byte like any other
  Passthru,
  Dialed,  // a connection the door made to the BBS (--connect): raw bytes, no telnet
};

// Where a kind of line has its bytes.
enum class LineEnds {
  Standard,  // standard input and output
  Socket,    // the session's socket
};

// Whether the line's descriptors can carry a visit; error says why not. May tune them (a TCP
// socket sends without delay).
using LineCheck = bool (*)(int in, int out, std::string& error);

bool terminalIsThere(int in, int out, std::string& error);
bool standardLineIsThere(int in, int out, std::string& error);
bool socketIsThere(int in, int out, std::string& error);

struct LinkKind {
  Link link;
  const char* name;  // for the log's start line
  LineEnds ends;
  bool telnet;           // telnet is decoded and encoded on the line
  bool sysopsTerminal;   // the sysop's own: local keys, the sysop's name
  bool rawWhenTerminal;  // a terminal on the line is set to raw mode
  LineCheck check;
};

inline constexpr LinkKind LINK_KINDS[] = {
    {Link::Local, "local terminal", LineEnds::Standard, false, true, true, terminalIsThere},
    {Link::Stdio, "standard input and output", LineEnds::Standard, false, false, true,
     standardLineIsThere},
    {Link::Socket, "telnet socket", LineEnds::Socket, true, false, false, socketIsThere},
    {Link::Passthru, "socket of plain bytes", LineEnds::Socket, false, false, false, socketIsThere},
    {Link::Dialed, "connection to the BBS", LineEnds::Socket, false, false, false, socketIsThere},
};

// The rows stand in the order of Link, so that a kind's row is found by its number.
constexpr bool linkKindsInOrder() {
  for (size_t i = 0; i < std::size(LINK_KINDS); ++i) {
    if (static_cast<size_t>(LINK_KINDS[i].link) != i) return false;
  }
  return true;
}
static_assert(linkKindsInOrder(), "LINK_KINDS must list the kinds of Link in order");

// The row of a kind of line.
constexpr const LinkKind& linkKind(Link link) {
  return LINK_KINDS[static_cast<size_t>(link)];
}

}  // namespace razized
