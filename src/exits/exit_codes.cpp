// The exit code table: a code's few words for the server's log, and its line in each command's
// --help (none where the command never ends with it).
#include "exits/exit_codes.h"

#include <cstddef>
#include <exception>

#include "exits/command_line.h"

namespace razized {

namespace {

// Taking the size from the enum lets each row's help array grow with ProgramCommand.
constexpr size_t COMMANDS = PROGRAM_COMMAND_COUNT;

// A failure no other code names; the message (and the server's log, for serve) says why.
constexpr const char* FAILED_HELP =
    "failed in a way of its own, a fault of razized or no memory left (the message says why)";

// The help texts are found by position: the entry at index n belongs to the command whose enum
// value is n, so Visit reads index 0 and Boards index 8. A null entry means the command does not
// list the code. Entries left off the end of a row are null as well, so a command added to the
// enum compiles without any texts, and moving an enum name without moving its column gives
// commands each other's texts.
struct ExitCodeRow {
  ExitCode code;
  const char* brief;
  const char* help[COMMANDS];  // visit, serve, list, import, check, history, restore, version,
                               // add, edit and delete
};

// The rows stand in rising order of code, and exitCodesHelp prints them as they stand, so a new
// code belongs at its place by number. Each code has one row; exitCodeBrief would stop at the
// first of two.
constexpr ExitCodeRow EXIT_CODES[] = {
    {EXIT_DONE,
     "left through the menu",
     {"the caller left through the menu (or lacks flag 0x2 and was sent back)",
      "stopped by SIGTERM or SIGINT", "done", "done",
      "every board was checked, whatever they answered", "done (also when there is no history yet)",
      "every board asked for is back in the list", "the version was printed", "done"}},
    {EXIT_FAILED,
     "failed",
     {nullptr, FAILED_HELP, FAILED_HELP, FAILED_HELP, FAILED_HELP, FAILED_HELP, FAILED_HELP,
      FAILED_HELP, FAILED_HELP}},
    {EXIT_USAGE,
     "bad options",
     {"bad command line or drop file; nothing was shown to the caller", "bad command line",
      "bad command line", "bad command line", "bad command line", "bad command line",
      "bad command line", nullptr, "bad command line; nothing was changed"}},
    {EXIT_LIST_FILE,
     "list file unreadable",
     {"the list file exists but cannot be read (see the log)", nullptr,
      "RAZIZED.DAT exists but cannot be read",
      "RAZIZED.DAT cannot be read or written; nothing was imported",
      "the list file is missing or cannot be read, or --prune-after could not rewrite it (it "
      "is then as it was)",
      nullptr, "RAZIZED.DAT cannot be read or written; nothing was put back", nullptr,
      "RAZIZED.DAT cannot be read or written; nothing was changed"}},
    {EXIT_HUNG_UP,
     "hung up or stopped",
     {"the caller hung up (or the door was stopped by SIGHUP, SIGTERM or SIGINT)", nullptr, nullptr,
      nullptr, "stopped by SIGINT or SIGTERM before the end", nullptr, nullptr, nullptr, nullptr}},
    {EXIT_IDLE,
     "idle too long",
     {"the idle limit passed", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr}},
    {EXIT_TIME_UP,
     "time up",
     {"the caller's time ran out", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr}},
    {EXIT_HOST_FAILED,
     "host failed",
     {"the terminal, socket, --connect or log file could not be set up, or the visit failed in a "
      "way of its own (the log says why)",
      "the log file could not be opened, or the address or socket could not be listened on",
      nullptr, nullptr, "the check could not be set up", nullptr, nullptr, nullptr, nullptr}},
    {EXIT_INPUT,
     "import file refused",
     {nullptr, nullptr, nullptr, "FILE cannot be read or is not a list in its format", nullptr,
      nullptr, nullptr, nullptr, nullptr}},
    {EXIT_OUTPUT,
     "output not written",
     {nullptr, nullptr, "the output file cannot be written", "standard output cannot be written",
      nullptr, "standard output cannot be written", "standard output cannot be written", nullptr,
      "standard output cannot be written"}},
    {EXIT_HISTORY,
     "history unreadable",
     {nullptr, nullptr, nullptr,
      "razized.db could not record the import (the boards are in the list)",
      "the boards were checked and reported, but razized.db could not keep the results (then "
      "nothing is pruned) or record the prune",
      "razized.db cannot be read: damaged, another program's, from a newer razized, or not "
      "readable by this user",
      "razized.db cannot be read (nothing put back) or written (the boards are back)", nullptr,
      "razized.db could not record the change (the list holds it)"}},
    {EXIT_REFUSED,
     "refused",
     {nullptr, nullptr, nullptr, nullptr, nullptr, "no change has the number asked for",
      "an ID was refused (see the plan); the other boards are back", nullptr,
      "a board asked for was refused: no such board, a name that several boards have, a duplicate, "
      "or a full list; nothing was changed"}},
};

}  // namespace

std::string exitCodesHelp(ProgramCommand command) {
  std::string out = "Exit codes:";
  for (const ExitCodeRow& row : EXIT_CODES) {
    const char* text = row.help[static_cast<size_t>(command)];
    if (text == nullptr) continue;
    std::string code = std::to_string(row.code);
    // Codes right-aligned, the text wrapped under itself.
    std::string indent = std::string(4 - code.size(), ' ') + code + "  ";
    for (const std::string& line : wrapWords(text, HELP_WIDTH - indent.size())) {
      // The line end goes before each line, so the section ends without one and an omitted code
      // leaves no gap.
      out += "\n" + indent + line;
      // From the second line on, the number is replaced by as many blanks, which keeps the text in
      // its column.
      indent.assign(indent.size(), ' ');
    }
  }
  return out;
}

ExitCode failureExitCode(ProgramCommand command) {
  // For a visit, code 1 has no text in the table, so a failure of its own is reported as
  // EXIT_HOST_FAILED, whose text covers that case.
  return command == ProgramCommand::Visit ? EXIT_HOST_FAILED : EXIT_FAILED;
}

int runGuarded(ProgramCommand command, const std::function<int()>& run, std::FILE* err) {
  // This wording stays only when something other than a std::exception was thrown, as the last
  // handler has no message to read.
  std::string why = "an exception of no known kind";
  try {
    // The command's own exit code passes through unchanged; the lines after the handlers run only
    // when something was thrown.
    return run();
  } catch (const std::exception& e) {
    // The text is copied because the exception, and the characters what() points to, may be gone
    // once the handler ends.
    why = e.what();
  } catch (...) {
  }
  std::fprintf(err, "razized: failed: %s\n", why.c_str());
  return failureExitCode(command);
}

const char* exitCodeBrief(int code) {
  for (const ExitCodeRow& row : EXIT_CODES) {
    if (row.code == code) return row.brief;
  }
  // A number with no row still gets a text, so callers can print the result without testing for
  // null.
  return "unknown exit code";
}

}  // namespace razized
