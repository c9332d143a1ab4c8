// The program's exit codes: what each one means for each command, in one table that --help, the
// server's log and the tests read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace razized {

enum ExitCode : int {
  EXIT_DONE = 0,         // the caller left through the menu (or lacked the door's flag); done
  EXIT_FAILED = 1,       // a command failed in a way of its own (a fault, no memory): see why
  EXIT_USAGE = 2,        // bad command line or drop file; nothing was drawn
  EXIT_LIST_FILE = 3,    // the list file exists but cannot be read
  EXIT_HUNG_UP = 4,      // the caller's connection went away, or a signal stopped the run
  EXIT_IDLE = 5,         // the idle limit passed
  EXIT_TIME_UP = 6,      // the caller's minutes ran out
  EXIT_HOST_FAILED = 7,  // the host could not be set up (terminal, socket, log file)
  EXIT_INPUT = 8,        // the file to import cannot be read, or is not a list in its format
  EXIT_OUTPUT = 9,       // the output cannot be written
  EXIT_HISTORY = 10,     // razized.db, the history beside the list, cannot be read or written
  EXIT_REFUSED = 11,     // a board asked for was refused; the others were done
};

// The program's commands, as far as their exit codes are concerned.
enum class ProgramCommand {
  Visit,
  Serve,
  List,
  Import,
  Check,
  History,
  Restore,
  Version,
  Boards,  // add, edit and delete; stays last, PROGRAM_COMMAND_COUNT counts from it
};

// How many commands ProgramCommand names: the last one's value and one.
inline constexpr size_t PROGRAM_COMMAND_COUNT = static_cast<size_t>(ProgramCommand::Boards) + 1;

// The "Exit codes:" section of a command's --help: one line for each code the command can end
// with, in rising order; no line end after the last.
std::string exitCodesHelp(ProgramCommand command);

// What a visit's exit code means, in a few words: the server's line for a node that ended.
const char* exitCodeBrief(int code);

// The code a command ends with when it fails in a way no other code names (what it threw reached
// the program's top-level catch): the visit's is EXIT_HOST_FAILED, every other's EXIT_FAILED.
ExitCode failureExitCode(ProgramCommand command);

// Runs a command under the program's one top-level catch: whatever it throws is said on err
// ("razized: failed: why"), and the command ends with its failure code.
int runGuarded(ProgramCommand command, const std::function<int()>& run, std::FILE* err);

}  // namespace razized
