// One visit from the command line: how the caller is connected (options, drop file), the node,
// the charset, the session run.
#include "runtime/visit.h"

#include <cstdlib>

#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "line/io.h"
#include "line/terminal.h"
#include "runtime/dropfile.h"
#include "runtime/session.h"

namespace razized {

const char* const VISIT_LINES_HELP =
    "How the caller is connected:\n"
    "  -D DOOR32.SYS     comm type 2 with a socket handle: that telnet socket;\n"
    "                    otherwise standard input and output. DOOR.SYS: COM0: is\n"
    "                    local, COM0:SOCKET<n> a socket, COM0:STDIO standard input\n"
    "                    and output.\n"
    "  --socket FD       the caller's telnet socket (0 under inetd or systemd).\n"
    "  --raw             with either of the above: the socket carries plain bytes, the BBS\n"
    "                    does telnet (Synchronet's socket doors).\n"
    "  --stdio           raw bytes on standard input and output; the BBS does telnet.\n"
    "  --connect [HOST:]PORT\n"
    "                    raw bytes on a connection to a port the BBS listens on\n"
    "                    (ENiGMA's io: socket, {srvPort}); the host is 127.0.0.1\n"
    "                    unless given.\n"
    "  --local           this terminal (the default when none of the above is given).\n"
    "\n";

namespace {

// How long --connect waits for the BBS to take the connection.
constexpr int CONNECT_TIMEOUT_MS = 10'000;

int nodeFromEnvironment() {
  const char* text = std::getenv("SBBSNNUM");
  if (text == nullptr) return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 1 && value <= 65535 ? static_cast<int>(value) : 0;
}

// Synchronet gives a socket door a socket of plain bytes (it does the caller's telnet itself) and
// names itself on DOOR32.SYS's line 4.
bool fromSynchronet(const DropInfo& info) {
  return info.software.rfind("Synchronet", 0) == 0;
}

// Fills in what the drop file says; the command line's own choices win afterwards.
bool applyDropFile(const std::string& path, SessionConfig& config, int& node, bool& synchronet,
                   std::string& error) {
  std::optional<DropInfo> info = loadDropFile(path, error);
  if (!info) return false;
  synchronet = fromSynchronet(*info);
  config.callerName = info->callerName;
  config.minutesLeft = shorterMinutes(config.minutesLeft, info->minutesLeft);
  if (info->node > 0) node = info->node;
  switch (info->comm) {
    case DropInfo::Comm::Local:
      config.link = Link::Local;
      break;
    case DropInfo::Comm::Stdio:
      config.link = Link::Stdio;
      break;
    case DropInfo::Comm::Socket:
      // A handle that is not really a socket (0 means none) leaves the caller on stdio.
      if (info->handle > 0 && isSocket(info->handle)) {
        config.link = Link::Socket;
        config.socketFd = info->handle;
      } else {
        config.link = Link::Stdio;
      }
      break;
  }
  return true;
}

}  // namespace

void addVisitOptions(CLI::App& app, VisitOptions& command) {
  CLI::Option* local = app.add_flag("--local", command.local,
                                    "Run the door in this terminal, as without -D, "
                                    "--socket, --stdio or --connect");
  app.add_option("-D,--dropfile", command.dropFile,
                 "The BBS's drop file (DOOR32.SYS or DOOR.SYS): how the caller is connected, "
                 "their name, minutes left and node")
      ->excludes(local)
      ->type_name("PATH");
  CLI::Option* socket =
      app.add_option("--socket", command.socketFd, "The caller's telnet socket is this descriptor")
          ->check(wholeNumber("a descriptor", 0, INT32_MAX))
          ->excludes(local)
          ->type_name("FD");
  CLI::Option* stdio =
      app.add_flag("--stdio", command.stdio,
                   "The caller is on standard input and output: raw bytes, no telnet")
          ->excludes(local)
          ->excludes(socket);
  CLI::Option* connectOption =
      app.add_option_function<std::string>(
             "--connect",
             [&command](const std::string& text) {
               ConnectTarget target;
               std::string error;
               if (parseConnectTarget(text, target, error)) command.connect = target;
             },
             "Connect to this port (on 127.0.0.1 unless HOST: is given) where the BBS waits for "
             "the "
             "door, and run the visit there as on --stdio; the drop file's line is ignored")
          ->check(CLI::Validator(
              [](std::string& text) {
                ConnectTarget target;
                std::string error;
                return parseConnectTarget(text, target, error) ? std::string() : error;
              },
              ""))
          ->excludes(local)
          ->excludes(socket)
          ->excludes(stdio)
          ->type_name("[HOST:]PORT");
  CLI::Option* negotiate =
      app.add_flag("--negotiate", command.negotiate,
                   "With --socket: ask the caller's telnet client for character mode (needed "
                   "under inetd or systemd, where no BBS has done it)")
          ->needs(socket);
  app.add_flag("--raw", command.raw,
               "The socket (--socket, or the drop file's) carries plain bytes, no telnet: the "
               "BBS does the caller's telnet on its side (Synchronet's socket doors)")
      ->excludes(local)
      ->excludes(stdio)
      ->excludes(connectOption)
      ->excludes(negotiate);
  app.add_option("-N,--node", command.node,
                 "Node number for the log (default: the drop file's, else $SBBSNNUM, else 1)")
      ->check(wholeNumber("a node", 1, 65535))
      ->type_name("N");
  addDoorOptions(app, command.door);
}

int runVisit(const VisitOptions& command) {
  SessionConfig config = sessionConfigFor(command.door);
  // --negotiate: no BBS has negotiated, inetd or systemd started the door on its own.
  config.startedByBbs = !command.dropFile.empty() || command.stdio || command.connect.has_value() ||
                        (command.socketFd >= 0 && !command.negotiate);

  int dropNode = 0;
  bool synchronet = false;
  std::string dropError;
  bool dropRead = command.dropFile.empty() ||
                  applyDropFile(command.dropFile, config, dropNode, synchronet, dropError);
  if (command.socketFd >= 0) {
    config.link = Link::Socket;
    config.socketFd = command.socketFd;
    config.negotiateCharacterMode = command.negotiate;
  }
  if (command.raw && config.link == Link::Socket) config.link = Link::Passthru;
  if (synchronet && config.link == Link::Socket) {
    config.startNotes.push_back(
        "the drop file is Synchronet's, whose socket doors get plain bytes: give --raw, or "
        "telnet is read where there is none (a 0xFF typed takes the next key with it)");
  }
  if (command.stdio) config.link = Link::Stdio;
  if (command.local) config.link = Link::Local;
  if (command.connect) config.link = Link::Dialed;  // connected below, once all else is sound

  config.node = command.node > 0 ? command.node : dropNode > 0 ? dropNode : nodeFromEnvironment();
  if (config.node <= 0) config.node = 1;
  if (!dropRead) {
    reportCannotStart(config, dropError);  // names the drop file
    return EXIT_USAGE;
  }
  if (command.socketFd >= 0 && !isSocket(command.socketFd)) {
    reportCannotStart(config, "--socket " + std::to_string(command.socketFd) + ": not a socket");
    return EXIT_USAGE;
  }
  if (command.connect) {
    std::string error;
    config.socketFd = connectToTarget(*command.connect, CONNECT_TIMEOUT_MS, error);
    if (config.socketFd < 0) {
      reportCannotStart(config, "--connect: " + error);
      return EXIT_HOST_FAILED;
    }
  }

  // Without --charset: UTF-8 in a local terminal whose locale is UTF-8, CP437 everywhere else.
  if (!config.charset) {
    config.charset = config.link == Link::Local && localeIsUtf8() ? Charset::Utf8 : Charset::Cp437;
  }
  return runSession(config);
}

}  // namespace razized
