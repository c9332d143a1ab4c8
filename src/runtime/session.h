// One caller's visit: the real host set up on a terminal, stdio or a telnet socket, the door run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "exits/exit_codes.h"
#include "runtime/caller_rules.h"
#include "runtime/link_kinds.h"

namespace razized {

struct SessionConfig {
  Link link = Link::Local;
  int socketFd = -1;  // Link::Socket and Link::Dialed only
  // Socket only: negotiate a character-at-a-time session (we echo, suppress go-ahead, binary).
  // A BBS that hands over a socket has negotiated it already; the built-in server has not.
  bool negotiateCharacterMode = false;
  // nullopt: probe the caller's terminal (charsetProbe) and fall back to CP437.
  std::optional<Charset> charset = Charset::Cp437;
  std::string dataDir = ".";
  std::string screensDir;  // empty: built-in screens only
  uint32_t flags = 0x2;
  int node = 1;
  std::string callerName;
  // The caller's address (a server's node), the history's Who when no name is known.
  std::string callerAddress;
  int idleSeconds = 300;
  int minutesLeft = -1;  // -1: no limit
  // A BBS started the door (a drop file, --stdio, --connect, --socket without --negotiate): its
  // standard error may be the caller's screen, or nobody's, so nothing is said there once the
  // data directory is known; the log is logPath, else razized.log in dataDir.
  bool startedByBbs = false;
  // Empty: razized.log in dataDir; standard error for the built-in server's nodes, and for a
  // door inetd or systemd started (--socket --negotiate) whose standard error is apart from
  // the caller's line (systemd's journal).
  std::string logPath;
  // The built-in server's nodes: standard error is the server's log, the sysop's own, even
  // when it is a terminal; with logPath empty the node writes there.
  bool logWithTheServer = false;
  // Said in the log after the start line: what the setup noticed about the line.
  std::vector<std::string> startNotes;
  bool showChecks = false;  // the info screen says what the history's checks found
  CallerRules rules;
  bool gateway = false;       // the info screen offers calls to boards (--gateway)
  bool allowPrivate = false;  // calls may go to loopback, private and own addresses
};

// Says why the session could not start: in the session's log, and on standard error unless a
// BBS started the door.
void reportCannotStart(const SessionConfig& config, const std::string& why);

// Runs the door once for one caller and returns an ExitCode.
int runSession(const SessionConfig& config);

}  // namespace razized
