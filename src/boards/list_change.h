// A change to the list file as a value, and the one way to make it: under the list's lock, on
// the file as it is now, in one atomic rewrite. The door, and any command that changes the list,
// come through here.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_format.h"
#include "files/files.h"

namespace razized {

inline constexpr const char* LIST_FILE_NAME = "RAZIZED.DAT";
// The other files razized keeps beside the list: the history (SQLite keeps its own files beside
// it, named after it) and the log of a visit that is given no other.
inline constexpr const char* HISTORY_FILE_NAME = "razized.db";
inline constexpr const char* LOG_FILE_NAME = "razized.log";

// True when name (a file name without its directory) is one of razized's own files in the
// list's directory: the list, its lock, the history and SQLite's files, the log, or a temporary
// file of a rewrite of the list or of the setting up of its lock.
bool isOwnFileName(std::string_view name);
// The largest list file that is read. 159 boards of ten lines take a few dozen KiB, and even
// hand-edited lines of a kilobyte each stay below 2 MiB; a larger "list" is no list.
inline constexpr size_t LIST_FILE_MAX_BYTES = 4u << 20;

// Reads the list file at path whole, never blocking: anything but a regular file there, or one
// larger than LIST_FILE_MAX_BYTES, is Failed unread. Missing only when nothing is at path.
ReadResult readListFile(const std::string& path, std::string& bytes, std::string& error);

// Why the list changes: the words of the log's lines, and what a history keeps of it.
enum class ChangeKind { Added, Deleted, Restored, Pruned, Imported, Edited };

// A board to take out of the list, found by its contents: at index (0-based, in the list as the
// removals before it leave it) when it stands there, else wherever it stands.
struct BoardRemoval {
  BoardRecord board;
  size_t index = 0;
};

// A board whose lines are replaced where it stands, found by its contents as BoardRemoval is.
struct BoardReplacement {
  BoardRecord board;  // its lines now
  size_t index = 0;
  BoardRecord with;  // its lines after the change
};

struct ListChange {
  ChangeKind kind = ChangeKind::Added;
  std::vector<BoardRemoval> removed;            // taken out first, in this order
  std::vector<BoardRecord> added;               // then put last, in this order
  std::vector<BoardReplacement> replaced = {};  // before either, each where it stands
  // Empty, or for each board added the 0-based place it takes in the list as it stands when it
  // is put in (after the removals and the boards added before it); PLACE_LAST, or a place past
  // the end, puts it last.
  std::vector<size_t> placedAt = {};
  bool empty() const { return removed.empty() && added.empty() && replaced.empty(); }
};

inline constexpr size_t PLACE_LAST = static_cast<size_t>(-1);

// The boards just before and after one in the list (each its lines as the file held them), or
// none at either end: where it stood.
struct BoardNeighbours {
  std::optional<BoardRecord> before;
  std::optional<BoardRecord> after;
  bool operator==(const BoardNeighbours&) const = default;
};

// One board added last; one board deleted, found by its contents, preferably at index.
ListChange boardAdded(BoardRecord board);
ListChange boardDeleted(BoardRecord board, size_t index);

// What became of a change.
struct ChangeOutcome {
  enum class Result {
    Saved,        // the file holds the change
    NothingLeft,  // nothing was written: every board to remove was gone already (or none given)
    NotSaved,     // the file is as it was; error says why
  };
  Result result = Result::NotSaved;
  // The change is in the file, or nothing of it was left to do.
  bool landed() const { return result != Result::NotSaved; }
  std::string error;
  // NotSaved because a stop (a signal) ended the wait for the lock.
  bool stopped = false;
  // The change is saved, but the list's directory could not be flushed to disk: why. Empty
  // otherwise.
  std::string warning;
  // Boards to remove that another process had removed first.
  std::vector<BoardRecord> gone;
  // When the change is in the file: the lines of each board it took out, and of each it put in,
  // as the file held them and holds them now (recordLines), in the change's order.
  std::vector<BoardRecord> removedLines;
  std::vector<BoardRecord> addedLines;
  // For each board replaced where it stood: its lines before and after, in the change's order.
  // One that another process had changed or removed first is in gone instead.
  std::vector<BoardRecord> replacedLines;
  std::vector<BoardRecord> replacingLines;
  // For each board taken out, in the same order, where it stood when it was.
  std::vector<BoardNeighbours> removedFrom;
  // The list the file holds now: with the change when it landed, as it stands when it did not.
  // Absent when the file could not be read at all; listError then says why.
  std::optional<ListImage> list;
  std::string listError;
};

// Thrown by a wait for the lock (ListAccess::waitForLock) to end it: the change is then
// NotSaved, with why as its error.
struct LockWaitEnded : std::exception {
  LockWaitEnded(std::string reason, bool stop) : why(std::move(reason)), stopped(stop) {}
  const char* what() const noexcept override { return why.c_str(); }

  std::string why;
  bool stopped;  // a stop ended the wait, not its time
};

// What a change needs from whoever makes it.
struct ListAccess {
  // Another process holds the list's lock: wait this many milliseconds before the next try. It
  // may end the wait by throwing LockWaitEnded, and the change is then NotSaved; anything else it
  // throws leaves applyListChange, the change not made and nothing left open. None: the wait
  // sleeps.
  std::function<void(int milliseconds)> waitForLock;
  // One line for the log; none: nothing is logged.
  std::function<void(std::string_view line)> log;
  // Sees each step of the rewrite; none in the program.
  ReplaceObserver* observer = nullptr;
};

// Makes change to the list file at listPath (a path already resolved, the file a link leads to):
// takes the lock (waiting through access.waitForLock as long as another process holds it),
// reads the file as it is now, takes out each board to remove (one another process removed
// first is logged and left out), appends the boards to add, and replaces the file atomically,
// removing temporary files that a dead rewrite left. Boards the change does not touch are
// written back byte for byte. Logs what was added and deleted, or why nothing was.
ChangeOutcome applyListChange(const std::string& listPath, const ListChange& change,
                              const ListAccess& access);

// Works a change out from the list as the file holds it now (empty when there is no file yet).
using ChangePlanner = std::function<ListChange(const ListImage& now)>;

// As above, with the change that plan works out under the lock, from the file as it was just
// read: a change that depends on what the list holds (what is a duplicate, what still fits) is
// decided and made with no other process between the two.
ChangeOutcome applyListChange(const std::string& listPath, const ChangePlanner& plan,
                              const ListAccess& access);

// How long a sysop's command waits for the list's lock. A door or another command holds it for
// the few milliseconds of one rewrite, so a lock held this long is a process that hangs; the
// command then gives up rather than hang with it.
inline constexpr int COMMAND_LOCK_WAIT_MS = 30'000;

// What a sysop's command, named command, gives a change: it waits for the lock up to limitMs,
// saying once, on a terminal, that it does; then the change is NotSaved ("the list stayed locked
// by another process for 30 s"). stopped, when given, is asked at each try and ends the wait
// at once (NotSaved, stopped).
ListAccess commandListAccess(const char* command, int limitMs = COMMAND_LOCK_WAIT_MS,
                             std::function<bool()> stopped = {});

// Works a change out from the boards of the list as the file holds it now, each field its whole
// line.
using BoardsPlanner = std::function<ListChange(const std::vector<BoardRecord>& existing)>;

// Makes in the list of dataDir, for the sysop's command named command, the change that plan
// works out from the list as it is under the list's lock: in one rewrite, with
// commandListAccess (waiting up to lockWaitMs). listPath is set to the list's path (the file a
// link there leads to); a link that leads nowhere is NotSaved, with error saying so.
ChangeOutcome applyCommandChange(const std::string& dataDir, const char* command,
                                 const BoardsPlanner& plan, std::string& listPath,
                                 int lockWaitMs = COMMAND_LOCK_WAIT_MS);

}  // namespace razized
