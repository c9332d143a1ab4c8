// "razized restore": boards the history holds as deleted or pruned, put back where they stood
// (or at the end) under the list's lock, as they were, and the restore recorded.
#include "history/restore_command.h"

#include <ctime>

#include "boards/list_change.h"
#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "history/history.h"
#include "history/restore_plan.h"
#include "model/board_text.h"
#include "model/duplicates.h"

namespace razized {

namespace {

// Puts removed boards back in an order that keeps the list and the history in step. Each ID is
// first looked up in the history, then the plan is made inside the callback that changes the list,
// and only after the list is rewritten is the history opened for writing to record it. The plan
// and the copy of the list live outside that callback, because the report, the exit code and the
// recorded IDs are all drawn from them later. A failure up to the rewrite ends with nothing put
// back; one after it leaves the boards in the list.
const std::string RESTORE_FOOTER =
    "Each board goes back exactly as RAZIZED.DAT held it when it was deleted (in the door) or\n"
    "pruned: where it stood, after the board that was before it, when the boards around it\n"
    "are still there side by side; else at the end. The plan says which. One rewrite of the\n"
    "list under its lock; the ID of an edit puts the board back in place as it was before it.\n"
    "An ID is\n"
    "refused when no deleted or pruned board has it, when it was put back already, when it is\n"
    "given twice, when the list already has the board (" +
    std::string(DUPLICATE_RULE_TEXT) + "), and once the list holds " +
    std::to_string(LIST_CAPACITY) +
    "\nboards; the others are put back all the same. The restore is recorded in razized.db.\n"
    "\n" +
    exitCodesHelp(ProgramCommand::Restore);

void complain(std::FILE* err, const std::string& message) {
  std::fprintf(err, "razized restore: %s\n", message.c_str());
}

// The flush is part of the test: a short text can sit in the stream's buffer and seem written, and
// a full disk shows only when the buffer goes out.
bool print(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

// What the history holds under each ID; false (and a message) when it cannot be read. No history
// at all holds no board.
bool askHistory(const RestoreOptions& options, std::vector<AskedBoard>& asked, std::FILE* err) {
  HistoryResult<std::unique_ptr<History>> reader = History::openForReading(options.dataDir);
  if (!reader.ok()) {
    complain(err, reader.error->message + "; nothing was put back");
    return false;
  }
  // One entry is added per ID, in the order given and with repeats kept, since the planner is what
  // tells a repeated ID from a first one.
  for (int64_t id : options.ids) {
    AskedBoard board{id, std::nullopt};
    // A null reader without an error means there is no history; removed then stays empty and the
    // planner refuses each first asking of an ID as Unknown.
    if (reader.value != nullptr) {
      HistoryResult<std::optional<RemovedBoard>> removed = reader.value->removedBoard(id);
      if (!removed.ok()) {
        complain(err, removed.error->message + "; nothing was put back");
        return false;
      }
      board.removed = std::move(removed.value);
    }
    asked.push_back(std::move(board));
  }
  return true;
}

}  // namespace

CLI::App* addRestoreCommand(CLI::App& app, RestoreOptions& options) {
  CLI::App* restore = app.add_subcommand(
      "restore", "Put deleted or pruned boards back where they stood, as they were");
  // The parser writes into options by reference, so the caller's object must outlive the parse.
  restore->add_option("ID", options.ids, "The IDs that \"razized history\" shows for them")
      ->required()
      ->check(wholeNumber("an ID", 1))
      ->type_name("ID");
  addDataOption(*restore, options.dataDir, "RAZIZED.DAT, and razized.db beside it");
  restore->footer(RESTORE_FOOTER);
  return restore;
}

int runRestore(const RestoreOptions& options, std::FILE* out, std::FILE* err) {
  std::vector<AskedBoard> asked;
  if (!askHistory(options, asked, err)) return EXIT_HISTORY;

  // Planned under the list's lock, against the list as it is then.
  std::string listPath;
  RestorePlan plan;
  std::vector<BoardRecord> existing;
  ChangeOutcome outcome = applyCommandChange(
      options.dataDir, "restore",
      [&](const std::vector<BoardRecord>& now) {
        // Assigned, not appended: existing and plan describe the list passed to this call, and
        // describeRestore later looks up board numbers in that same copy.
        existing = now;
        plan = planRestore(existing, asked, LIST_CAPACITY);
        ListChange change{ChangeKind::Restored, {}, plan.boardsToAdd()};
        change.replaced = plan.boardsToReplace(existing);
        // placedAt runs parallel to the boards added: entry i is the place of board i. Each place
        // counts the boards inserted before it, so the two must be applied together and in order.
        change.placedAt = plan.placesToAdd();
        return change;
      },
      listPath);
  if (!outcome.landed()) {
    complain(err, outcome.error + "; nothing was put back");
    return EXIT_LIST_FILE;
  }
  if (!outcome.warning.empty()) complain(err, "warning: " + outcome.warning);
  // A failed print is only remembered here. The list has already changed, so returning now would
  // leave the restore out of the history.
  bool printed = print(out, "Restore into " + listPath + "\n" + describeRestore(plan, existing));
  int code = plan.refused() > 0 ? EXIT_REFUSED : EXIT_DONE;
  // With nothing put back there is no change to record, so the history is not opened for writing.
  if (plan.putBack() == 0) {
    complain(err, "nothing was put back");
    return printed ? code : EXIT_OUTPUT;
  }

  // The list holds the boards now; the history is told after the list's lock is free.
  HistoryResult<std::unique_ptr<History>> history =
      History::open(options.dataDir, HistoryUse::Command);
  HistoryResult<RecordedChange> recorded;
  if (history.ok()) {
    recorded = history.value->recordRestore(sysopActor(), static_cast<int64_t>(std::time(nullptr)),
                                            plan.idsToRestore());
  }
  // When the history did not open, recorded is still its default value and holds no error, so the
  // error must come from history instead.
  const std::optional<HistoryError>& failed = history.ok() ? recorded.error : history.error;
  if (failed) {
    complain(err, "the boards are back in the list, but " + failed->message +
                      "; the history still shows them as removed");
    return EXIT_HISTORY;
  }
  std::string landed = boardsText(plan.putBack()) + " put back; the list holds " +
                       std::to_string(outcome.list->records.size()) +
                       ". Recorded in the history as change " +
                       std::to_string(recorded.value.change) + ".\n";
  // A lost report outranks EXIT_REFUSED: with one ID refused and the output failing, the caller
  // gets EXIT_OUTPUT.
  if (!print(out, landed) || !printed) return EXIT_OUTPUT;
  return code;
}

}  // namespace razized
