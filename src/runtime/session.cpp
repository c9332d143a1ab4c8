// One visit: the line set up for its kind (terminal, stdio, telnet socket), the host built on it,
// the door run, everything put back, and the reason turned into an exit code.
#include "runtime/session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "door/door.h"
#include "files/files.h"
#include "history/history.h"
#include "runtime/connection.h"
#include "runtime/io.h"
#include "runtime/logger.h"
#include "runtime/probe_exchange.h"
#include "runtime/runtime_host.h"
#include "runtime/signals.h"
#include "runtime/terminal.h"
#include "runtime/version.h"

namespace razized {

namespace {

// Each burst of the door's output is one write: send it at once rather than let Nagle's
// algorithm hold it for the caller's acknowledgement of the last one. Not a TCP socket: no-op.
void sendWithoutDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

#ifdef RAZIZED_LITERAL_HOST
constexpr bool LITERAL_HOST = true;
#else
constexpr bool LITERAL_HOST = false;
#endif

// After the door a local terminal gets its colours back and the shell a clean place to go on:
// the top of the cleared screen after the credits, a fresh line after a notice.
constexpr std::string_view LOCAL_RESET_DONE = "\x1b[0m\x1b[2J\x1b[H";
constexpr std::string_view LOCAL_RESET_ENDED = "\x1b[0m\r\n";

const char* linkName(Link link) {
  switch (link) {
    case Link::Local:
      return "local terminal";
    case Link::Stdio:
      return "standard input and output";
    case Link::Socket:
      return "telnet socket";
    case Link::Dialed:
      return "connection to the BBS";
  }
  return "?";
}

const char* charsetName(Charset charset) {
  return charset == Charset::Utf8 ? "UTF-8" : "CP437";
}

// How a run of the door ended: the session's exit code, and the words of the log's end line.
struct RunEndRow {
  RunEnd end;
  ExitCode code;
  const char* logText;
};

constexpr RunEndRow RUN_ENDS[] = {
    {RunEnd::Returned, EXIT_DONE, "the caller left through the menu"},
    {RunEnd::FlagMissing, EXIT_DONE, "the caller lacks flag 0x2, nothing shown"},
    {RunEnd::ListUnreadable, EXIT_LIST_FILE, "the list file cannot be read"},
    {RunEnd::HungUp, EXIT_HUNG_UP, "hung up"},
    {RunEnd::Idle, EXIT_IDLE, "idle limit"},
    {RunEnd::TimeUp, EXIT_TIME_UP, "time up"},
};

const RunEndRow* runEndRow(RunEnd end) {
  for (const RunEndRow& row : RUN_ENDS) {
    if (row.end == end) return &row;
  }
  return nullptr;
}

// Where the caller's bytes come in and go out.
struct Line {
  int in = -1;
  int out = -1;
  bool telnet = false;
};

Line lineFor(const SessionConfig& config) {
  switch (config.link) {
    case Link::Local:
    case Link::Stdio:
      return {STDIN_FILENO, STDOUT_FILENO, false};
    case Link::Socket:
      return {config.socketFd, config.socketFd, true};
    case Link::Dialed:
      return {config.socketFd, config.socketFd, false};
  }
  return {};
}

bool lineIsUsable(const SessionConfig& config, const Line& line, std::string& error) {
  switch (config.link) {
    case Link::Local:
      if (!isatty(line.in) || !isatty(line.out)) {
        error = "--local needs a terminal on standard input and output";
        return false;
      }
      return true;
    case Link::Stdio:
      return true;
    case Link::Socket:
    case Link::Dialed:
      if (!isSocket(line.in)) {
        error = "descriptor " + std::to_string(line.in) + " is not a socket";
        return false;
      }
      sendWithoutDelay(line.in);
      return true;
  }
  return false;
}

// The log never reaches the caller: without --log it goes to standard error only when that is
// apart from the caller's line, and beside the list file otherwise.
std::string logPathFor(const SessionConfig& config, const Line& line) {
  if (!config.logPath.empty() || config.logWithTheServer) return config.logPath;
  if (config.link != Link::Local && logIsApartFromLine(STDERR_FILENO, line.in, line.out)) {
    return "";
  }
  return joinPath(config.dataDir, "razized.log");
}

HostSettings hostSettingsFor(const SessionConfig& config, Charset charset, int64_t startMicros) {
  HostSettings settings;
  settings.utf8 = charset == Charset::Utf8;
  settings.caller.name = config.callerName;
  if (settings.caller.name.empty() && config.link == Link::Local)
    settings.caller.name = sysopActor().name;
  settings.caller.flags = config.flags;
  settings.node = config.node;
  settings.directory = config.dataDir;
  settings.screensDir = config.screensDir;
  settings.idleSeconds = config.idleSeconds;
  if (config.minutesLeft >= 0) {
    settings.timeUpAtMicros = startMicros + int64_t{config.minutesLeft} * 60 * 1'000'000;
  }
  settings.localKeys = config.link == Link::Local;
  settings.literal = LITERAL_HOST;
  settings.showChecks = config.showChecks;
  return settings;
}

// The door on a line that is ready: charset, host, the run, the end.
int runOnLine(const SessionConfig& config, FdConnection& connection, Logger& logger) {
  int64_t start = connection.nowMicros();
  if (config.negotiateCharacterMode && !connection.negotiateCharacterMode()) {
    logger.line("end: hung up during telnet negotiation");
    return EXIT_HUNG_UP;
  }
  Charset charset = Charset::Cp437;
  std::string leftover;
  if (config.charset) {
    charset = *config.charset;
  } else {
    ProbeOutcome probe = probeCharset(connection);
    if (probe.hungUp) {
      logger.line("end: hung up before the door started");
      return EXIT_HUNG_UP;
    }
    charset = probe.charset;
    leftover = std::move(probe.leftover);
    logger.line(std::string("charset probe: ") +
                (probe.answered ? charsetName(charset) : "no answer, CP437"));
  }

  HostSettings settings = hostSettingsFor(config, charset, start);
  logger.line(std::string("start: ") + linkName(config.link) + ", " + charsetName(charset) +
              ", razized " + std::string(versionText()));
  logger.line("caller: " + (settings.caller.name.empty() ? "(no name)" : settings.caller.name));
  RuntimeHost host(connection, settings, logger);
  host.addInput(leftover);

  RunEnd end = RunEnd::HungUp;
  int code = EXIT_HOST_FAILED;
  try {
    end = runDoor(host);
    if (const RunEndRow* row = runEndRow(end)) code = row->code;
  } catch (const std::exception& e) {
    logger.line(std::string("error: ") + e.what());
  }
  host.flushQuietly();
  if (config.link == Link::Local && code != EXIT_HUNG_UP) {
    connection.send(code == EXIT_DONE ? LOCAL_RESET_DONE : LOCAL_RESET_ENDED);
  }
  host.finishHistory();
  std::string telnetError = connection.takeTelnetError();
  if (!telnetError.empty()) logger.line("telnet: " + telnetError);
  logger.line(std::string("end: ") +
              (code == EXIT_HOST_FAILED ? "host failure" : runEndRow(end)->logText) + " (exit " +
              std::to_string(code) + ")");
  return code;
}

}  // namespace

void logCannotStart(const SessionConfig& config, const std::string& why) {
  std::string path = logPathFor(config, lineFor(config));
  if (path.empty()) return;  // standard error, which has the message already
  Logger logger(config.node);
  std::string error;
  if (logger.open(path, error)) logger.line("cannot start: " + why);
}

int runSession(const SessionConfig& config) {
  ignoreSigpipe();
  StopSignals::clear();
  StopSignals stopSignals;

  Line line = lineFor(config);
  Logger logger(config.node);
  std::string error;
  if (!logger.open(logPathFor(config, line), error)) {
    std::fprintf(stderr, "razized: %s\n", error.c_str());
    return EXIT_HOST_FAILED;
  }
  if (!stopSignals.active()) {
    std::fprintf(stderr, "razized: cannot take the stop signals\n");
    logger.line("cannot start: the stop signals cannot be taken");
    return EXIT_HOST_FAILED;
  }
  if (!lineIsUsable(config, line, error)) {
    std::fprintf(stderr, "razized: %s\n", error.c_str());
    logger.line("cannot start: " + error);
    return EXIT_HOST_FAILED;
  }

  // Local: raw, but Ctrl-C still quits. Stdio from a BBS's pty: every byte is the caller's.
  std::optional<RawMode> raw;
  if ((config.link == Link::Local || config.link == Link::Stdio) && isatty(line.in)) {
    raw.emplace(line.in, config.link == Link::Local);
    if (!raw->active()) {
      std::fprintf(stderr, "razized: cannot set the terminal to raw mode\n");
      logger.line("cannot start: the terminal cannot be set to raw mode");
      return EXIT_HOST_FAILED;
    }
  }
  FdConnection connection(line.in, line.out, line.telnet);
  if (config.idleSeconds > 0) {
    connection.setWriteStallLimitMicros(int64_t{config.idleSeconds} * 1'000'000);
  }
  return runOnLine(config, connection, logger);
}

}  // namespace razized
