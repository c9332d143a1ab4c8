// The "check" subcommand: options, the list's boards as targets, the run and its report.
#include "check/check_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include "boards/list_change.h"
#include "boards/list_format.h"
#include "check/check_history.h"
#include "check/check_report.h"
#include "check/prune.h"
#include "exits/command_line.h"
#include "files/files.h"
#include "model/board_text.h"

namespace razized {

namespace {

constexpr const char* CHECK_FOOTER =
    "Each board whose address field holds an internet address (host, host:port, host port,\n"
    "telnet://host:port or [IPv6]:port; port 23 when none) is connected to over TCP, and what it\n"
    "sends is read as a terminal would: telnet options are refused, a cursor-position request\n"
    "is answered with 25;80, and the first line of text is kept. An SSH board (ssh://host:port,\n"
    "port 22 when none) has answered when it sends its \"SSH-\" line; an RLogin or raw board\n"
    "(rlogin://, raw://) when it accepts the connection. Phone numbers and other text\n"
    "are not checked. The rules below hold for every kind. Loopback, private, link-local, "
    "multicast and unspecified addresses, this\n"
    "machine's own addresses and ports 0-22 and 25 are refused by policy; --allow-private\n"
    "lifts the address rule only.\n"
    "\n"
    "On a terminal a progress line, then a table sorted by state and a summary. Otherwise one\n"
    "line per board, in list order, of tab-separated fields: number, state, name, address,\n"
    "address connected to, connect time in ms, first line or reason.\n"
    "\n"
    "Every result is kept in razized.db. With --prune-after, once every board is checked, the\n"
    "list is read again and its gone boards are taken out in one rewrite under the list's lock;\n"
    "a board another process changed or deleted meanwhile is left alone. Each prune is one\n"
    "change in razized.db, which razized history shows with the IDs to restore by.\n"
    "\n";

constexpr const char* OUTAGE_NOTE =
    "every board checked failed: is this machine's own network (its uplink, DNS or firewall) "
    "down? The results are kept, but a run in which no board answered counts toward no "
    "board's state, so that an outage of your own never makes the boards gone";

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The third line of a record, its line end taken off: the address field, whole.
std::string addressLine(const std::string& raw) {
  size_t start = 0;
  for (int line = 0; line < FIELD_LEFT3 - 1; ++line) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) return "";
    start = end + 1;
  }
  size_t end = raw.find('\n', start);
  std::string field = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!field.empty() && field.back() == '\r') field.pop_back();
  return field;
}

size_t terminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool stopRequested(int stopFd) {
  if (stopFd < 0) return false;
  pollfd fd{stopFd, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

// What a prune says of its boards, after the report.
void printPruned(const CheckConsole& console, const char* verb, const std::vector<GoneBoard>& gone,
                 int days) {
  std::string because = "failed every check for " + std::to_string(days) + " days";
  if (gone.empty()) {
    std::fprintf(console.out, "nothing to prune: no board %s\n", because.c_str());
    return;
  }
  std::fprintf(console.out, "%s %s that %s:\n%s", verb, boardsText(gone.size()).c_str(),
               because.c_str(), goneBoardLines(gone).c_str());
}

// A prune that was not made: why, and the exit code that says so.
int nothingPruned(const CheckConsole& console, const std::string& why, int code) {
  std::fprintf(console.err, "razized check: nothing was pruned: %s\n", why.c_str());
  return code;
}

// Takes the gone boards out of the list, or with dryRun says which would go.
int pruneList(const CheckOptions& options, const CheckConsole& console) {
  // A dry run only reads, and creates no razized.db where there is none.
  HistoryResult<std::unique_ptr<History>> opened =
      options.dryRun ? History::openForReading(options.dataDir)
                     : History::open(options.dataDir, HistoryUse::Command);
  if (!opened.ok()) return nothingPruned(console, opened.error->message, EXIT_HISTORY);
  if (!opened.value) {
    printPruned(console, "would prune", {}, options.pruneDays);
    return EXIT_DONE;
  }
  History& history = *opened.value;
  PrunePlan plan;
  std::string error;
  switch (planPrune(options.dataDir, history, options.pruneDays, plan, error)) {
    case PlanResult::Ready:
      break;
    case PlanResult::ListUnreadable:
      return nothingPruned(console, error, EXIT_LIST_FILE);
    case PlanResult::HistoryUnreadable:
      return nothingPruned(console, error, EXIT_HISTORY);
  }
  if (options.dryRun || plan.gone.empty()) {
    printPruned(console, options.dryRun ? "would prune" : "pruned", plan.gone, options.pruneDays);
    return EXIT_DONE;
  }

  // The list's lock waited for as every sysop's command waits, and a stop signal ends the wait.
  ListAccess access = commandListAccess("check", console.lockWaitMs,
                                        [&console] { return stopRequested(console.stopFd); });
  PruneOutcome outcome = applyPrune(plan, history, console.actor, std::time(nullptr), access);
  if (outcome.change.stopped) return nothingPruned(console, outcome.change.error, EXIT_HUNG_UP);
  if (!outcome.change.landed()) return nothingPruned(console, outcome.change.error, EXIT_LIST_FILE);
  if (!outcome.change.warning.empty()) {
    std::fprintf(console.err, "razized check: warning: %s\n", outcome.change.warning.c_str());
  }
  if (!outcome.pruned.empty()) printPruned(console, "pruned", outcome.pruned, options.pruneDays);
  if (!outcome.leftAlone.empty()) {
    std::fprintf(console.out, "left %s alone that another process changed or deleted since:\n%s",
                 boardsText(outcome.leftAlone.size()).c_str(),
                 goneBoardLines(outcome.leftAlone).c_str());
  }
  if (outcome.notRecorded) {
    // The list no longer holds them and the history cannot give them back: their lines, as the
    // file held them, are all that is left of them.
    std::fprintf(console.err,
                 "razized check: the pruned boards are out of %s, but razized.db could not "
                 "record them, so razized restore cannot bring them back: %s\n"
                 "Their lines, to put back into the list by hand:\n",
                 plan.listPath.c_str(), outcome.notRecorded->message.c_str());
    for (const GoneBoard& board : outcome.pruned) {
      std::fwrite(board.record.raw.data(), 1, board.record.raw.size(), console.err);
    }
    return EXIT_HISTORY;
  }
  return EXIT_DONE;
}

}  // namespace

CheckSettings checkSettingsFor(const CheckOptions& options) {
  CheckSettings settings;
  settings.jobs = options.jobs;
  settings.answerTimeoutMicros = std::llround(options.timeoutSeconds * 1e6);
  settings.connectTimeoutMicros = 2 * settings.answerTimeoutMicros;
  settings.allowPrivate = options.allowPrivate;
  // Read once, as the run starts: a name may lead to an address of this very machine.
  if (!options.allowPrivate) settings.ownAddresses = machineAddresses();
  return settings;
}

CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options) {
  CLI::App* check =
      app.add_subcommand("check", "Check every board of the list: does it still answer?");
  addDataOption(*check, options.dataDir);
  check
      ->add_option("--jobs", options.jobs,
                   "Boards checked at once, 1 to " + std::to_string(MAX_CHECK_JOBS) +
                       "; never two on one host")
      ->default_val(DEFAULT_CHECK_JOBS)
      ->check(wholeNumber("the number of jobs", 1, MAX_CHECK_JOBS))
      ->type_name("N");
  check
      ->add_option("--timeout", options.timeoutSeconds,
                   "Seconds (0.1 to 120) a board has to send its first line once connected; "
                   "the name lookup and the connect may each take twice as long")
      ->default_val(DEFAULT_CHECK_TIMEOUT_SECONDS)
      ->check(decimalNumber("the timeout", MIN_CHECK_TIMEOUT_SECONDS, MAX_CHECK_TIMEOUT_SECONDS))
      ->type_name("S");
  check->add_flag("--allow-private", options.allowPrivate,
                  "Also connect to loopback, private, link-local and other local addresses, "
                  "and to this machine's own (a board on your own network); ports 0-22 and 25 "
                  "stay refused");
  CLI::Option* prune =
      check
          ->add_option("--prune-after", options.pruneDays,
                       "Then take out of RAZIZED.DAT every board that failed every check for "
                       "DAYS days (1 to " +
                           std::to_string(MAX_PRUNE_DAYS) +
                           "), three checks at least; razized restore puts one back")
          ->check(wholeNumber("a number of days", 1, MAX_PRUNE_DAYS))
          ->type_name("DAYS");
  check
      ->add_flag("--dry-run", options.dryRun,
                 "With --prune-after: print the boards that would go, and leave the list and "
                 "its history of changes as they are (the results are kept all the same)")
      ->needs(prune);
  check->footer(CHECK_FOOTER + exitCodesHelp(ProgramCommand::Check));
  return check;
}

bool loadCheckTargets(const std::string& dataDir, std::vector<CheckTarget>& targets,
                      std::string& error) {
  std::string path = joinPath(dataDir, LIST_FILE_NAME);
  std::string bytes;
  std::string why;
  // Read as the door reads it: a file the door refuses is not checked either.
  switch (readListFile(path, bytes, why)) {
    case ReadResult::Ok:
      break;
    case ReadResult::Missing:
      error = path + ": no such file";
      return false;
    case ReadResult::Failed:
      error = why;  // it names the file
      return false;
  }
  ListImage image = parseListFile(bytes);
  targets.clear();
  for (size_t i = 0; i < image.records.size(); ++i) {
    const ListRecord& record = image.records[i];
    targets.push_back(CheckTarget{static_cast<int>(i + 1), record.whole, addressLine(record.raw)});
  }
  return true;
}

int runCheckCommand(const CheckOptions& options, std::shared_ptr<Resolver> resolver,
                    const CheckConsole& console) {
  std::vector<CheckTarget> targets;
  std::string error;
  if (!loadCheckTargets(options.dataDir, targets, error)) {
    std::fprintf(console.err, "razized check: %s\n", error.c_str());
    return EXIT_LIST_FILE;
  }
  CheckReport report(console.out, console.terminal, targets.size(), console.width);
  HistorySink kept;
  SinkPair sinks(report, kept);
  int64_t started = nowMicros();
  bool complete = false;
  try {
    complete =
        runChecks(targets, checkSettingsFor(options), std::move(resolver), sinks, console.stopFd);
  } catch (const std::system_error& e) {
    std::fprintf(console.err, "razized check: %s\n", e.what());
    return EXIT_HOST_FAILED;
  }
  report.finish(nowMicros() - started, !complete);
  bool outage = markOutage(kept.records());
  if (outage) std::fprintf(console.err, "razized check: %s\n", OUTAGE_NOTE);
  // A stopped run keeps what it finished: each of those checks is whole.
  if (!kept.records().empty()) {
    if (std::optional<HistoryError> notKept = keepChecks(options.dataDir, kept.records())) {
      std::fprintf(console.err, "razized check: the results were not kept: %s\n",
                   notKept->message.c_str());
      return EXIT_HISTORY;
    }
  }
  // A run that SIGINT or SIGTERM stopped before every board was checked ends as a stopped visit,
  // and prunes nothing: its boards are not all checked.
  if (!complete) return EXIT_HUNG_UP;
  if (options.pruneDays > 0 && outage) {
    std::fprintf(console.out,
                 "nothing to prune: every board checked failed in this run, which counts toward "
                 "no board's days of failed checks\n");
    return EXIT_DONE;
  }
  return options.pruneDays > 0 ? pruneList(options, console) : EXIT_DONE;
}

int checkMain(const CheckOptions& options) {
  // Blocked before any lookup thread starts, so that only the signalfd sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (stopFd < 0) {
    std::fprintf(stderr, "razized check: signalfd: %s\n", std::strerror(errno));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return EXIT_HOST_FAILED;
  }
  CheckConsole console;
  console.terminal = isatty(STDOUT_FILENO) == 1;
  console.width = terminalWidth(STDOUT_FILENO);
  console.stopFd = stopFd;
  console.actor = sysopActor();
  // The mask stays: a signal that stopped the run is still pending, and must not end the
  // process before it has reported and returned its exit code.
  int code = runCheckCommand(options, std::make_shared<SystemResolver>(), console);
  close(stopFd);
  return code;
}

}  // namespace razized
