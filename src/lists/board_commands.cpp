// "razized add", "razized edit" and "razized delete": one board at a time, through the list's
// one entry point, as a caller's add or delete in the door goes.
#include "lists/board_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "boards/list_change.h"
#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "lists/import_plan.h"
#include "model/address.h"
#include "model/board_text.h"
#include "model/duplicates.h"

namespace razized {

namespace {

void complain(const char* command, const std::string& message) {
  std::fprintf(stderr, "razized %s: %s\n", command, message.c_str());
}

bool print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

std::string numbered(const std::vector<BoardRecord>& boards, size_t index) {
  return "board " + std::to_string(index + 1) + " " + quotedName(boards[index]);
}

bool isBoardNumber(const std::string& text) {
  return !text.empty() && text.size() <= 4 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A field's text as the list keeps it: UTF-8 taken as the add form takes typed text; an address
// in the one written form of its kind, without a password.
std::string fieldText(int field, const std::string& utf8) {
  std::string text = importText(utf8);
  if (field != FIELD_LEFT3) return text;
  Address address = parseAddress(text);
  return address.connectable() ? writeAddress(address) : text;
}

void addFieldOptions(CLI::App& command, BoardCommandOptions& options, bool adding) {
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    const FieldInfo& info = fieldInfo(field);
    std::string what = std::string(adding ? "The board's " : "A new ") + info.label;
    if (field == FIELD_NOTE2) what += " (second line)";
    if (field == FIELD_LEFT3) what += ": host, host:port, ssh://host, ... or a phone number";
    options.given[static_cast<size_t>(field - 1)] =
        command
            .add_option(std::string("--") + info.key,
                        options.fields[static_cast<size_t>(field - 1)], what)
            ->type_name("TEXT");
  }
  addDataOption(command, options.dataDir);
}

bool anyFieldGiven(const BoardCommandOptions& options) {
  for (CLI::Option* option : options.given) {
    if (option != nullptr && option->count() > 0) return true;
  }
  return false;
}

// Asks for the ten fields on the terminal, a line each; false at the end of input.
bool askFields(BoardCommandOptions& options) {
  std::fprintf(stdout, "The new board, a field a line (Enter leaves a field empty):\n");
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    std::string label = fieldInfo(field).label;
    if (field == FIELD_NOTE2) label += " (second line)";
    std::fprintf(stdout, "%s: ", label.c_str());
    std::fflush(stdout);
    if (!std::getline(std::cin, options.fields[static_cast<size_t>(field - 1)])) return false;
  }
  return true;
}

// The list's path (the file a link there leads to); empty, once command has said why and that
// nothingDone ("nothing was added"), when it leads nowhere.
std::string listPathOf(const char* command, const std::string& dataDir, const char* nothingDone) {
  std::string path;
  std::string error;
  if (resolveDataPath(joinPath(dataDir, LIST_FILE_NAME), path, error)) return path;
  complain(command, error + "; " + nothingDone);
  return "";
}

}  // namespace

bool findBoard(const std::vector<BoardRecord>& boards, const std::string& target, size_t& index,
               std::string& error) {
  if (isBoardNumber(target)) {
    size_t number = std::stoul(target);
    if (number >= 1 && number <= boards.size()) {
      index = number - 1;
      return true;
    }
    error = "no board " + target + ": the list holds " + boardsText(boards.size());
    return false;
  }
  std::string wanted = lowerAscii(trimSpaces(importText(target)));
  std::vector<size_t> found;
  for (size_t i = 0; i < boards.size(); ++i) {
    if (!wanted.empty() && lowerAscii(trimSpaces(fieldOf(boards[i], FIELD_NAME))) == wanted) {
      found.push_back(i);
    }
  }
  if (found.empty()) {
    std::string key = nameKey(importText(target));
    for (size_t i = 0; i < boards.size(); ++i) {
      if (!key.empty() && nameKey(fieldOf(boards[i], FIELD_NAME)) == key) found.push_back(i);
    }
  }
  if (found.size() == 1) {
    index = found.front();
    return true;
  }
  if (found.empty()) {
    error = "no board is named \"" + target + "\"";
    return false;
  }
  error = "\"" + target + "\" names " + std::to_string(found.size()) + " boards:";
  for (size_t i = 0; i < found.size(); ++i) {
    error += (i == 0 ? " " : ", ") + numbered(boards, found[i]);
  }
  error += "; give the board's number";
  return false;
}

int runAdd(const BoardCommandOptions& given, ListHistory* history) {
  BoardCommandOptions options = given;
  if (!anyFieldGiven(options)) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      complain("add",
               "give the board's fields (--name, --address, ...); only on a terminal "
               "does the command ask for them");
      return EXIT_USAGE;
    }
    if (!askFields(options)) {
      complain("add", "the input ended before the last field; nothing was added");
      return EXIT_USAGE;
    }
  }
  BoardRecord board;
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    fieldOf(board, field) = fieldText(field, options.fields[static_cast<size_t>(field - 1)]);
  }
  if (fieldOf(board, FIELD_NAME).empty()) {
    complain("add", "a board needs a name (--name); nothing was added");
    return EXIT_USAGE;
  }
  std::string listPath = listPathOf("add", options.dataDir, "nothing was added");
  if (listPath.empty()) return EXIT_LIST_FILE;
  std::string refusal;
  ChangeOutcome outcome = applyListChange(
      listPath,
      [&](const ListImage& now) {
        std::vector<BoardRecord> boards = wholeBoards(now);
        DuplicateIndex index;
        for (size_t i = 0; i < boards.size(); ++i) index.add(boards[i], static_cast<int>(i + 1));
        if (std::optional<DuplicateMatch> match = index.find(board)) {
          refusal =
              "already in the list: " + numbered(boards, static_cast<size_t>(match->number - 1)) +
              (match->by == SameBy::Address ? " (same address)" : " (same name)");
          return ListChange{ChangeKind::Added, {}, {}};
        }
        if (boards.size() >= static_cast<size_t>(LIST_CAPACITY)) {
          refusal = "the list is full: it holds " + boardsText(boards.size());
          return ListChange{ChangeKind::Added, {}, {}};
        }
        return boardAdded(board);
      },
      commandListAccess("add"));
  if (!outcome.landed()) {
    complain("add", outcome.error + "; nothing was added");
    return EXIT_LIST_FILE;
  }
  if (!refusal.empty()) {
    complain("add", quotedName(board) + " is " + refusal + "; nothing was added");
    return EXIT_REFUSED;
  }
  if (!outcome.warning.empty()) complain("add", "warning: " + outcome.warning);
  size_t count = outcome.list->records.size();
  std::string text = "Added " + quotedName(board) + " as board " + std::to_string(count) +
                     "; the list holds " + boardsText(count) + ".\n";
  int code = EXIT_DONE;
  if (history != nullptr) {
    int64_t change = 0;
    if (std::optional<std::string> failed =
            history->recordAdd(options.dataDir, outcome.addedLines.front(), change)) {
      complain("add",
               "the board is in the list, but " + *failed + "; the history does not know this add");
      code = EXIT_HISTORY;
    } else {
      text += "Recorded in the history as change " + std::to_string(change) + ".\n";
    }
  }
  return print(text) ? code : EXIT_OUTPUT;
}

int runDelete(const BoardCommandOptions& options, ListHistory* history) {
  std::string listPath = listPathOf("delete", options.dataDir, "nothing was deleted");
  if (listPath.empty()) return EXIT_LIST_FILE;
  std::vector<std::string> refusals;
  std::vector<BoardRecord> targets;
  ChangeOutcome outcome = applyListChange(
      listPath,
      [&](const ListImage& now) {
        std::vector<BoardRecord> boards = wholeBoards(now);
        ListChange change{ChangeKind::Deleted, {}, {}};
        std::vector<size_t> chosen;
        for (const std::string& target : options.targets) {
          size_t index = 0;
          std::string why;
          if (!findBoard(boards, target, index, why)) {
            refusals.push_back(why);
          } else if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) {
            refusals.push_back(numbered(boards, index) + " is named twice");
          } else {
            chosen.push_back(index);
          }
        }
        if (!refusals.empty()) return ListChange{ChangeKind::Deleted, {}, {}};
        // Later boards first, so that each removal's index still holds its board.
        std::sort(chosen.rbegin(), chosen.rend());
        for (size_t index : chosen) {
          change.removed.push_back(BoardRemoval{boards[index], index});
          targets.push_back(boards[index]);
        }
        return change;
      },
      commandListAccess("delete"));
  if (!outcome.landed()) {
    complain("delete", outcome.error + "; nothing was deleted");
    return EXIT_LIST_FILE;
  }
  if (!refusals.empty()) {
    for (const std::string& refusal : refusals) complain("delete", refusal);
    complain("delete", "nothing was deleted");
    return EXIT_REFUSED;
  }
  if (!outcome.warning.empty()) complain("delete", "warning: " + outcome.warning);
  std::string text;
  for (const BoardRecord& board : outcome.removedLines) {
    text += "Deleted " + quotedName(board) + ".\n";
  }
  text += "The list holds " + boardsText(outcome.list->records.size()) + ".\n";
  int code = EXIT_DONE;
  if (history != nullptr && !outcome.removedLines.empty()) {
    std::vector<int64_t> ids;
    if (std::optional<std::string> failed =
            history->recordDeletes(options.dataDir, outcome.removedLines, ids)) {
      complain("delete", "the boards are out of the list, but " + *failed +
                             "; the history does not know this delete");
      code = EXIT_HISTORY;
    } else {
      text += "Recorded in the history; razized restore";
      for (int64_t id : ids) text += " " + std::to_string(id);
      text += " puts " + std::string(ids.size() == 1 ? "it" : "them") + " back.\n";
    }
  }
  return print(text) ? code : EXIT_OUTPUT;
}

int runEdit(const BoardCommandOptions& options, ListHistory* history) {
  if (!anyFieldGiven(options)) {
    complain("edit", "give the fields to change (--name, --address, ...); nothing was changed");
    return EXIT_USAGE;
  }
  std::string listPath = listPathOf("edit", options.dataDir, "nothing was changed");
  if (listPath.empty()) return EXIT_LIST_FILE;
  std::string refusal;
  size_t number = 0;
  ChangeOutcome outcome = applyListChange(
      listPath,
      [&](const ListImage& now) {
        std::vector<BoardRecord> boards = wholeBoards(now);
        ListChange change{ChangeKind::Edited, {}, {}};
        size_t index = 0;
        if (!findBoard(boards, options.targets.front(), index, refusal)) return change;
        BoardRecord edited = boards[index];
        for (int field = 1; field <= FIELD_COUNT; ++field) {
          if (options.given[static_cast<size_t>(field - 1)]->count() > 0) {
            fieldOf(edited, field) =
                fieldText(field, options.fields[static_cast<size_t>(field - 1)]);
          }
        }
        if (fieldOf(edited, FIELD_NAME).empty()) {
          refusal = "a board needs a name";
          return change;
        }
        DuplicateIndex others;
        for (size_t i = 0; i < boards.size(); ++i) {
          if (i != index) others.add(boards[i], static_cast<int>(i + 1));
        }
        if (std::optional<DuplicateMatch> match = others.find(edited)) {
          refusal = quotedName(edited) + " would be " +
                    numbered(boards, static_cast<size_t>(match->number - 1)) + " again" +
                    (match->by == SameBy::Address ? " (same address)" : " (same name)");
          return change;
        }
        number = index + 1;
        if (edited != boards[index]) change.replaced.push_back({boards[index], index, edited});
        return change;
      },
      commandListAccess("edit"));
  if (!outcome.landed()) {
    complain("edit", outcome.error + "; nothing was changed");
    return EXIT_LIST_FILE;
  }
  if (!refusal.empty()) {
    complain("edit", refusal + "; nothing was changed");
    return EXIT_REFUSED;
  }
  if (outcome.replacedLines.empty()) {
    return print("Nothing to change: board " + std::to_string(number) +
                 " has those fields already.\n")
               ? EXIT_DONE
               : EXIT_OUTPUT;
  }
  if (!outcome.warning.empty()) complain("edit", "warning: " + outcome.warning);
  const BoardRecord& before = outcome.replacedLines.front();
  const BoardRecord& after = outcome.replacingLines.front();
  std::string text = "Changed board " + std::to_string(number) + " " + quotedName(after) + ":\n";
  for (const std::string& line : fieldChanges(before, after)) text += "  " + line + "\n";
  int code = EXIT_DONE;
  if (history != nullptr) {
    int64_t change = 0;
    std::vector<int64_t> ids;
    if (std::optional<std::string> failed = history->recordEdits(
            options.dataDir, "", outcome.replacedLines, outcome.replacingLines, change, ids)) {
      complain("edit", "the board is changed in the list, but " + *failed +
                           "; the history does not know this edit");
      code = EXIT_HISTORY;
    } else {
      text += "Recorded in the history as change " + std::to_string(change) + "; razized restore " +
              std::to_string(ids.empty() ? 0 : ids.front()) + " puts it back as it was.\n";
    }
  }
  return print(text) ? code : EXIT_OUTPUT;
}

void BoardCommands::addTo(CLI::App& app) {
  addCommand_ = app.add_subcommand("add", "Add one board to the end of the list");
  addFieldOptions(*addCommand_, add, true);
  addCommand_->footer(
      "Without any field, on a terminal, the command asks for the ten fields a line each. A "
      "board needs a name; one that is already in the list (" +
      std::string(DUPLICATE_RULE_TEXT) + ") is refused, and so is any board once the list holds " +
      std::to_string(LIST_CAPACITY) +
      ". The add is one change under the list's lock, recorded in razized.db with your name.\n\n" +
      exitCodesHelp(ProgramCommand::Boards));

  editCommand_ = app.add_subcommand("edit", "Change fields of one board, by number or name");
  editCommand_
      ->add_option("BOARD", edit.targets, "The board's number as the list shows it, or its name")
      ->required()
      ->expected(1)
      ->type_name("N|NAME");
  addFieldOptions(*editCommand_, edit, false);
  editCommand_->footer(
      "Only the fields given change; the board keeps its place in the list. A name that several "
      "boards have is refused with their numbers, and so is a change that makes the board "
      "another one of the list (" +
      std::string(DUPLICATE_RULE_TEXT) +
      "). The edit is one change under the list's lock, recorded in razized.db with your name "
      "and an ID that razized restore puts the board back as it was by.\n\n" +
      exitCodesHelp(ProgramCommand::Boards));

  deleteCommand_ = app.add_subcommand("delete", "Delete boards from the list, by number or name");
  deleteCommand_
      ->add_option("BOARD", remove.targets, "A board's number as the list shows it, or its name")
      ->required()
      ->type_name("N|NAME");
  addDataOption(*deleteCommand_, remove.dataDir);
  deleteCommand_->footer(
      "A name is matched in any case, then by the duplicate rule's name; a name that several "
      "boards have is refused with their numbers, and so is the whole delete then. The boards go "
      "in one change under the list's lock; each is recorded in razized.db with your name and "
      "an ID that razized restore puts it back by.\n\n" +
      exitCodesHelp(ProgramCommand::Boards));
}

bool BoardCommands::given() const {
  for (CLI::App* command : {addCommand_, editCommand_, deleteCommand_}) {
    if (command != nullptr && command->parsed()) return true;
  }
  return false;
}

int BoardCommands::run() {
  if (addCommand_ != nullptr && addCommand_->parsed()) return runAdd(add, history_);
  if (editCommand_ != nullptr && editCommand_->parsed()) return runEdit(edit, history_);
  return runDelete(remove, history_);
}

}  // namespace razized
