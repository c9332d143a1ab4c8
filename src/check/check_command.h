// The "check" subcommand of the razized program: its options, the list it reads, its exit codes.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "boards/list_change.h"
#include "check/checker.h"
#include "exits/exit_codes.h"
#include "history/history.h"

namespace razized {

inline constexpr double DEFAULT_CHECK_TIMEOUT_SECONDS = 5.0;
inline constexpr double MIN_CHECK_TIMEOUT_SECONDS = 0.1;
inline constexpr double MAX_CHECK_TIMEOUT_SECONDS = 120.0;
inline constexpr int MAX_CHECK_JOBS = 64;

struct CheckOptions {
  std::string dataDir = ".";
  int jobs = DEFAULT_CHECK_JOBS;
  double timeoutSeconds = DEFAULT_CHECK_TIMEOUT_SECONDS;
  bool allowPrivate = false;
  int pruneDays = 0;  // --prune-after; 0: the list is not changed
  bool dryRun = false;
};

// The settings these options give: the answer time is --timeout, the connect time (and the
// time a name lookup may take) twice that, so the defaults are 5 and 10 seconds.
CheckSettings checkSettingsFor(const CheckOptions& options);

// Adds the "check" subcommand to the program's app; options are filled when it is parsed.
CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options);

// Every board of RAZIZED.DAT in list order, its lines whole (the history keeps a board's checks
// under them), with its whole address line. Returns false with
// error set when the file is missing or cannot be read.
bool loadCheckTargets(const std::string& dataDir, std::vector<CheckTarget>& targets,
                      std::string& error);

// Where a run's report goes, and what stops it.
struct CheckConsole {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool terminal = false;
  size_t width = 80;
  int stopFd = -1;
  // The sysop's command, as the history records a prune.
  Actor actor{0, "sysop"};
  // How long a prune waits for the list's lock while a door node holds it.
  int lockWaitMs = COMMAND_LOCK_WAIT_MS;
};

// Runs the check and keeps every result in the history: 0 when every board was checked
// (whatever they answered), 3 when the list cannot be read, 4 when stopped, 7 when the run
// could not be set up, 10 when the results could not be kept (they are reported all the same).
int runCheckCommand(const CheckOptions& options, std::shared_ptr<Resolver> resolver,
                    const CheckConsole& console);

// The command as the program runs it: the system resolver, standard output (a terminal or
// not), SIGINT and SIGTERM stopping the run.
int checkMain(const CheckOptions& options);

}  // namespace razized
