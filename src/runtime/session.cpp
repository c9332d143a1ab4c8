// One visit: the line set up for its kind (terminal, stdio, telnet socket), the host built on it,
// the door run, everything put back, and the reason turned into an exit code.
#include "runtime/session.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "boards/list_change.h"
#include "charset/charset.h"
#include "door/door.h"
#include "fatal/fatal.h"
#include "files/files.h"
#include "history/history.h"
#include "line/connection.h"
#include "line/io.h"
#include "line/signals.h"
#include "line/terminal.h"
#include "runtime/logger.h"
#include "runtime/probe_exchange.h"
#include "runtime/runtime_host.h"
#include "runtime/version.h"

namespace razized {

namespace {

#ifdef RAZIZED_LITERAL_HOST
constexpr bool LITERAL_HOST = true;
#else
constexpr bool LITERAL_HOST = false;
#endif

// After the door the terminal (the sysop's, a telnet client, the BBS's caller) gets its colours
// and cursor back, and whatever comes next a clean place to go on: the top of the cleared screen
// after the credits, the line after a notice, a fresh line after anything else.
ScreenLeft screenLeftBy(RunEnd end, int code) {
  if (code == EXIT_HOST_FAILED) return ScreenLeft::Anywhere;
  switch (end) {
    case RunEnd::Returned:
      return ScreenLeft::Cleared;
    case RunEnd::Idle:
    case RunEnd::TimeUp:
      return ScreenLeft::LineStarted;
    default:
      return ScreenLeft::Anywhere;
  }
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
  const LinkKind& kind = linkKind(config.link);
  if (kind.ends == LineEnds::Socket) return {config.socketFd, config.socketFd, kind.telnet};
  return {STDIN_FILENO, STDOUT_FILENO, kind.telnet};
}

// Whether standard error is the sysop's to read: never under a BBS (it may be the caller's
// screen, or nobody's); the built-in server's own log; a local visit's terminal; under inetd or
// systemd, when it is apart from the caller's line (systemd's journal, not inetd's socket).
bool standardErrorIsTheSysops(const SessionConfig& config) {
  if (config.startedByBbs) return false;
  if (config.logWithTheServer || linkKind(config.link).sysopsTerminal) return true;
  Line line = lineFor(config);
  return logIsApartFromLine(STDERR_FILENO, line.in, line.out);
}

// The log never reaches the caller: --log, else beside the list file; standard error only for
// the built-in server's nodes and a door that inetd or systemd started with standard error
// apart from the caller.
std::string logPathFor(const SessionConfig& config) {
  if (!config.logPath.empty() || config.logWithTheServer) return config.logPath;
  if (!linkKind(config.link).sysopsTerminal && standardErrorIsTheSysops(config)) return "";
  return joinPath(config.dataDir, LOG_FILE_NAME);
}

// The list beside the log at path, when the log is the one in the data directory: that log gets
// the list's owner, group and group mode.
std::string listBesideLog(const SessionConfig& config, const std::string& path) {
  if (path != joinPath(config.dataDir, LOG_FILE_NAME)) return "";
  std::string list, error;
  if (!resolveDataPath(joinPath(config.dataDir, LIST_FILE_NAME), list, error)) return "";
  return list;
}

void sayOnStandardError(const SessionConfig& config, const std::string& text) {
  if (standardErrorIsTheSysops(config)) std::fprintf(stderr, "razized: %s\n", text.c_str());
}

HostSettings hostSettingsFor(const SessionConfig& config, Charset charset, int64_t startMicros) {
  HostSettings settings;
  settings.utf8 = charset == Charset::Utf8;
  settings.caller.name = config.callerName;
  if (settings.caller.name.empty() && linkKind(config.link).sysopsTerminal)
    settings.caller.name = sysopActor().name;
  settings.callerAddress = config.callerAddress;
  settings.caller.flags = config.flags;
  settings.node = config.node;
  settings.directory = config.dataDir;
  settings.screensDir = config.screensDir;
  settings.idleSeconds = config.idleSeconds;
  if (config.minutesLeft >= 0) {
    settings.timeUpAtMicros = startMicros + int64_t{config.minutesLeft} * 60 * 1'000'000;
  }
  settings.localKeys = linkKind(config.link).sysopsTerminal;
  settings.literal = LITERAL_HOST;
  settings.showChecks = config.showChecks;
  settings.rules = config.rules;
  settings.callerIsSysop = linkKind(config.link).sysopsTerminal ||
                           (!config.rules.sysopName.empty() &&
                            equalsIgnoreCase(config.callerName, config.rules.sysopName));
  settings.gateway = config.gateway;
  settings.allowPrivate = config.allowPrivate;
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
  logger.line(std::string("start: ") + linkKind(config.link).name + ", " + charsetName(charset) +
              ", razized " + std::string(versionText()));
  for (const std::string& note : config.startNotes) logger.line(note);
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
  host.farewell(screenLeftBy(end, code));
  host.finishHistory();
  std::string telnetError = connection.takeTelnetError();
  if (!telnetError.empty()) logger.line("telnet: " + telnetError);
  logger.line(std::string("end: ") +
              (code == EXIT_HOST_FAILED ? "host failure" : runEndRow(end)->logText) + " (exit " +
              std::to_string(code) + ")");
  return code;
}

// The visit once its log is open: the line checked and set up, the door run on it.
int runLogged(const SessionConfig& config, const Line& line, StopSignals& stopSignals,
              Logger& logger);

}  // namespace

void reportCannotStart(const SessionConfig& config, const std::string& why) {
  sayOnStandardError(config, why);
  std::string path = logPathFor(config);
  if (path.empty()) return;  // the server's standard error, which has the message already
  Logger logger(config.node);
  std::string error;
  if (logger.open(path, error, listBesideLog(config, path))) logger.line("cannot start: " + why);
}

int runSession(const SessionConfig& config) {
  ignoreSigpipe();
  StopSignals::clear();
  StopSignals stopSignals;

  // On standard input and output the line is the BBS's: a BBS process that is gone is a caller
  // that is gone, whether or not the terminal's hang-up reaches this process.
  if (config.link == Link::Stdio) hangUpWhenTheParentGoes();

  Line line = lineFor(config);
  Logger logger(config.node);
  std::string error;
  std::string logPath = logPathFor(config);
  if (!logger.open(logPath, error, listBesideLog(config, logPath))) {
    std::fprintf(stderr, "razized: %s\n", error.c_str());  // nowhere else to say it
    return EXIT_HOST_FAILED;
  }
  // An impossible state says why in this visit's log too.
  FatalLog fatalLog([&logger](std::string_view text) { logger.line(text); });
  // The visit's one top-level catch: whatever its setup, the door or the end throws is logged,
  // and the visit ends with its failure code.
  try {
    return runLogged(config, line, stopSignals, logger);
  } catch (const std::exception& e) {
    logger.line(std::string("end: failed: ") + e.what() + " (exit " +
                std::to_string(failureExitCode(ProgramCommand::Visit)) + ")");
  }
  return failureExitCode(ProgramCommand::Visit);
}

namespace {

int runLogged(const SessionConfig& config, const Line& line, StopSignals& stopSignals,
              Logger& logger) {
  std::string error;
  auto cannotStart = [&](const std::string& why) {
    sayOnStandardError(config, why);
    logger.line("cannot start: " + why);
    return EXIT_HOST_FAILED;
  };
  if (!stopSignals.active()) return cannotStart("the stop signals cannot be taken");
  if (!linkKind(config.link).check(line.in, line.out, error)) return cannotStart(error);

  // Local: raw, but Ctrl-C still quits. Stdio from a BBS's pty: every byte is the caller's.
  std::optional<RawMode> raw;
  const LinkKind& kind = linkKind(config.link);
  if (kind.rawWhenTerminal && isatty(line.in)) {
    raw.emplace(line.in, kind.sysopsTerminal);
    if (!raw->active()) return cannotStart("the terminal cannot be set to raw mode");
  }
  FdConnection connection(line.in, line.out, line.telnet);
  if (config.idleSeconds > 0) {
    connection.setWriteStallLimitMicros(int64_t{config.idleSeconds} * 1'000'000);
  }
  return runOnLine(config, connection, logger);
}

}  // namespace
}  // namespace razized
