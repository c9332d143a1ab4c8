// "razized history": the changes razized.db holds, as a table.
#include "history/history_command.h"

#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "history/history.h"
#include "history/history_file.h"
#include "history/history_text.h"

namespace razized {

namespace {

const std::string HISTORY_FOOTER =
    "Every change to the list, newest first: when (local time), the node (- for a sysop's\n"
    "command), who (the caller's name from the drop file, or the sysop), and what: a line per\n"
    "board added, deleted, imported, restored or pruned. A deleted or pruned board shows its\n"
    "ID (to give \"razized restore\"), and when it was restored. The door records each add and\n"
    "delete; import and restore record theirs. The history is razized.db, beside RAZIZED.DAT;\n"
    "this command only reads it.\n"
    "\n" +
    exitCodesHelp(ProgramCommand::History);

void complain(std::FILE* err, const std::string& message) {
  std::fprintf(err, "razized history: %s\n", message.c_str());
}

}  // namespace

CLI::App* addHistoryCommand(CLI::App& app, HistoryOptions& options) {
  CLI::App* history = app.add_subcommand(
      "history", "Show every change to the list, newest first: who added or deleted what, when");
  addDataOption(*history, options.dataDir, "RAZIZED.DAT, and razized.db beside it");
  history
      ->add_option("--limit", options.limit,
                   "Show the newest N changes only (an import or a prune is one change)")
      ->check(wholeNumber("a limit", 1))
      ->type_name("N");
  history->footer(HISTORY_FOOTER);
  return history;
}

int runHistory(const HistoryOptions& options, std::FILE* out, std::FILE* err) {
  HistoryResult<std::unique_ptr<History>> opened = History::openForReading(options.dataDir);
  if (!opened.ok()) {
    complain(err, opened.error->message);
    return EXIT_HISTORY;
  }
  std::vector<Change> changes;
  if (opened.value == nullptr) {
    std::string path, error;
    if (historyPathFor(options.dataDir, path, error)) {
      complain(err, "no changes recorded yet in " + path);
    }
  } else {
    HistoryResult<std::vector<Change>> read = opened.value->changes(options.limit);
    if (!read.ok()) {
      complain(err, read.error->message);
      return EXIT_HISTORY;
    }
    changes = std::move(read.value);
  }
  std::string text = writeHistoryTable(changes);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    complain(err, "cannot write to standard output");
    return EXIT_OUTPUT;
  }
  return EXIT_DONE;
}

}  // namespace razized
