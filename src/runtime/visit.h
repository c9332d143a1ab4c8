// One visit from the command line: the options that say how the caller is connected, and the
// setup that makes a session of them and the drop file (the link, the node, the charset).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "line/connect_back.h"
#include "runtime/door_options.h"

namespace razized {

struct VisitOptions {
  bool local = false;
  bool stdio = false;
  bool negotiate = false;
  bool raw = false;  // the socket carries plain bytes: the BBS does telnet
  std::string dropFile;
  int socketFd = -1;
  std::optional<ConnectTarget> connect;
  int node = 0;
  DoorOptions door;
};

// How the caller is connected, for the program's --help.
extern const char* const VISIT_LINES_HELP;

// Adds --local, -D, --socket, --stdio, --connect, --negotiate, --raw, -N and the door's options
// to app.
void addVisitOptions(CLI::App& app, VisitOptions& options);

// Sets the visit up from the options and the drop file, runs it, and returns its ExitCode.
int runVisit(const VisitOptions& options);

}  // namespace razized
