// "razized history": the changes razized.db holds, as a table.
#include "history/history_command.h"

#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "history/history.h"
#include "history/history_file.h"
#include "history/history_text.h"

namespace razized {

namespace {

// Offers the history to a sysop as a subcommand: addHistoryCommand ties its options to the parser,
// and runHistory later acts on the filled options. A run opens the history for reading, collects
// either one change or the newest ones, and hands them to writeHistoryTable in a single call. The
// table goes to out and each message to err, so redirected output holds the table alone. Each kind
// of failure ends with its own exit code.
const std::string HISTORY_FOOTER =
    "Every change to the list, newest first, a line each: when (local time), the node (- for a\n"
    "sysop's command), who (the caller's name from the drop file, or the sysop), and what: a\n"
    "board added or deleted, or boards imported, restored or pruned. A change of several\n"
    "boards gives their count and its change number: \"razized history N\" shows its boards.\n"
    "A deleted or pruned board shows its ID (to give \"razized restore\"), and when it was\n"
    "restored. The door records each add and delete; import, restore and the check's prune\n"
    "record theirs. The history is razized.db, beside RAZIZED.DAT; this command only reads it.\n"
    "\n" +
    exitCodesHelp(ProgramCommand::History);

void complain(std::FILE* err, const std::string& message) {
  std::fprintf(err, "razized history: %s\n", message.c_str());
}

}  // namespace

// The parser keeps references to the fields of options and writes them when it parses, so options
// must outlive that parse.
CLI::App* addHistoryCommand(CLI::App& app, HistoryOptions& options) {
  CLI::App* history = app.add_subcommand(
      "history", "Show every change to the list, newest first: who added or deleted what, when");
  addDataOption(*history, options.dataDir, "RAZIZED.DAT, and razized.db beside it");
  // The check starts at 1, which leaves 0 free to mean that no change number was given; runHistory
  // tests for exactly that.
  history
      ->add_option("CHANGE", options.changeId,
                   "Show the boards of this change only (its number, as the list of changes "
                   "gives it)")
      ->check(wholeNumber("a change number", 1))
      ->type_name("N");
  history->add_option("--limit", options.limit, "Show the newest N lines only")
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
  // A change number takes precedence: the change is read whole, and a limit then only cuts the
  // boards shown.
  if (options.changeId > 0) {
    std::optional<Change> change;
    if (opened.value != nullptr) {
      HistoryResult<std::optional<Change>> read = opened.value->change(options.changeId);
      if (!read.ok()) {
        complain(err, read.error->message);
        return EXIT_HISTORY;
      }
      change = std::move(read.value);
    }
    // A history that does not exist yet ends here too, as change was never filled: asking for
    // change 5 is refused, not answered with an empty table.
    if (!change) {
      complain(err, "no change has the number " + std::to_string(options.changeId));
      return EXIT_REFUSED;
    }
    changes.push_back(std::move(*change));
  } else if (opened.value == nullptr) {
    std::string path, error;
    // No history yet is not a failure: the note goes to err, the empty table still follows, and
    // the exit code is EXIT_DONE.
    if (historyPathFor(options.dataDir, path, error)) {
      complain(err, "no changes recorded yet in " + path);
    }
  } else {
    // Each change is one line at most: the newest limit changes give the lines shown.
    HistoryResult<std::vector<Change>> read = opened.value->changes(options.limit);
    if (!read.ok()) {
      complain(err, read.error->message);
      return EXIT_HISTORY;
    }
    changes = std::move(read.value);
  }
  std::string text = writeHistoryTable(
      changes, options.changeId > 0 ? HistoryDetail::LinePerBoard : HistoryDetail::LinePerChange,
      options.limit);
  // The flush is part of the check, because a full disk may show only when the buffered text is
  // really written.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    complain(err, "cannot write to standard output");
    return EXIT_OUTPUT;
  }
  return EXIT_DONE;
}

}  // namespace razized
