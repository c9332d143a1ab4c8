// The razized program: one caller's visit (local terminal, BBS drop file, socket or stdio), or
// the built-in telnet server, or the sysop's list commands.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "app/settings_file.h"
#include "check/check_command.h"
#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "history/history_command.h"
#include "history/list_history_file.h"
#include "history/list_standings.h"
#include "history/restore_command.h"
#include "lists/board_commands.h"
#include "lists/list_commands.h"
#include "runtime/session.h"
#include "runtime/version.h"
#include "runtime/visit.h"
#include "server/serve_command.h"

namespace razized {
namespace {

// Builds the command line, parses it once and hands control to a single command. The option
// structs are locals of main, filled by the parse and then passed to the command's function inside
// runGuarded. The order is fixed: commands are added, the settings file is attached to them, the
// arguments are parsed, the data directory is shared, and only then is a command looked for. The
// first one found given decides the exit code; with none given, the run is a caller's visit.
constexpr const char* DESCRIPTION =
    "razized: a directory of bulletin boards that callers page through, read, add to and "
    "delete from. Run it as a door from your BBS (drop file, socket or stdio), in this "
    "terminal, or as a small telnet board of its own (razized serve).";

}  // namespace
}  // namespace razized

int main(int argc, char** argv) {
  using namespace razized;
  const std::string version = "razized " + std::string(versionText());
  CLI::App app(DESCRIPTION, "razized");
  app.footer(VISIT_LINES_HELP + exitCodesHelp(ProgramCommand::Visit));
  useHelpLayout(app);
  app.set_version_flag("--version", version, "Print the version and exit");
  VisitOptions visit;
  addVisitOptions(app, visit);
  ServeOptions serveOptions;
  CLI::App* serve = addServeCommand(app, serveOptions);
  ListCommands listCommands;
  ListHistoryFile listHistory;
  // The list and board commands get this same object by address, so it has to stay alive until
  // their run() calls below.
  listCommands.useHistory(&listHistory);
  listCommands.addTo(app);
  listCommands.standings = readStandings;
  BoardCommands boardCommands;
  boardCommands.useHistory(&listHistory);
  boardCommands.addTo(app);
  CheckOptions checkOptions;
  CLI::App* check = addCheckCommand(app, checkOptions);
  HistoryOptions historyOptions;
  CLI::App* history = addHistoryCommand(app, historyOptions);
  RestoreOptions restoreOptions;
  CLI::App* restore = addRestoreCommand(app, restoreOptions);
  CLI::App* versionCommand = app.add_subcommand("version", "Print the version and exit");
  versionCommand->footer(exitCodesHelp(ProgramCommand::Version));
  // Stays after the last command is added: it gives --config to the subcommands app has at this
  // moment, and one added later would not take that option.
  readSettingsFile(app);
  try {
    app.parse(argc, argv);
    // Inside the try because a data directory that does not exist throws CLI::ValidationError, a
    // kind of ParseError, and so is reported like any other bad option.
    shareDataDirectory(app);
  } catch (const CLI::ParseError& e) {
    // Not only for mistakes: CLI11 also leaves parse by a ParseError for --help and --version.
    return reportCommandLine(app, e, stderr);
  }
  // Every command under the program's one top-level catch.
  if (serve->parsed()) {
    return runGuarded(
        ProgramCommand::Serve, [&] { return serveMain(serveOptions, runSession); }, stderr);
  }
  if (listCommands.given()) {
    return runGuarded(
        ProgramCommand::List, [&] { return listCommands.run(); }, stderr);
  }
  if (boardCommands.given()) {
    return runGuarded(
        ProgramCommand::Boards, [&] { return boardCommands.run(); }, stderr);
  }
  if (check->parsed()) {
    return runGuarded(
        ProgramCommand::Check, [&] { return checkMain(checkOptions); }, stderr);
  }
  if (history->parsed()) {
    return runGuarded(
        ProgramCommand::History, [&] { return runHistory(historyOptions, stdout, stderr); },
        stderr);
  }
  if (restore->parsed()) {
    return runGuarded(
        ProgramCommand::Restore, [&] { return runRestore(restoreOptions, stdout, stderr); },
        stderr);
  }
  if (versionCommand->parsed()) {
    std::printf("%s\n", version.c_str());
    return EXIT_DONE;
  }
  return runGuarded(
      ProgramCommand::Visit, [&] { return runVisit(visit); }, stderr);
}
