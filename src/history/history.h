// The history of the list, razized.db beside RAZIZED.DAT: every change to the list with the
// boards it touched, whole, so that any delete can be undone; and every check of every board.
//
// The history never holds the list back. Every call returns its failure as a value, to be
// logged or reported, and throws nothing; a door's calls wait at most DOOR_WAIT for other
// processes. Several processes (door nodes, a sysop's command) use one file at once: each
// change is one transaction, in the file whole or not at all, even when a process is killed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_change.h"
#include "history/board_key.h"
#include "history/board_state.h"
#include "history/history_error.h"

namespace razized {

class Database;
struct BoardRow;

// How long a call may wait while other processes hold the file's lock: a door must go on with
// its caller soon; a sysop's command may wait for a busy board to finish.
enum class HistoryUse { Door, Command };
inline constexpr std::chrono::milliseconds DOOR_WAIT{2000};
inline constexpr std::chrono::milliseconds COMMAND_WAIT{30000};

// Who made a change.
struct Actor {
  int node = 0;      // the door's node, from 1; 0 for a sysop's command
  std::string name;  // the caller's name as the drop file gives it, or the sysop's user name
  bool operator==(const Actor&) const = default;
};

// The sysop who runs a command, or the door on a local terminal: node 0 and the user's name from
// the password file, else the login name, else "sysop".
Actor sysopActor();

// "add", "delete", "import", "restore", "prune", "edit": as the file stores it.
std::string_view changeKindName(ChangeKind kind);

// One board that a change added, removed or put back.
struct ChangedBoard {
  int64_t id = 0;                     // for a deleted or pruned board, its ID to restore
  BoardRecord board;                  // its ten lines, whole, as the list file held them
  std::optional<int64_t> restores;    // a restore: the ID of the board it put back
  std::optional<int64_t> restoredBy;  // a delete or a prune: the restore that undid it
  std::optional<int64_t> restoredAt;  // and when
  std::optional<int64_t> lastAnswer;  // a prune: when the board last answered; none: never
  int failedChecks = 0;               // a prune: its failed checks since then
};

// One change to the list, with every board it touched in the order given.
struct Change {
  int64_t id = 0;
  ChangeKind kind = ChangeKind::Added;
  int64_t at = 0;  // seconds since 1970 (UTC)
  Actor actor;
  std::string source;  // an import: the file it read
  std::vector<ChangedBoard> boards;
};

// What a recorded change was filed under.
struct RecordedChange {
  int64_t change = 0;
  std::vector<int64_t> boards;  // the boards' IDs, in the order given
};

// A board a prune removes, and why.
struct PrunedBoard {
  BoardRecord board;
  std::optional<int64_t> lastAnswer;
  int failedChecks = 0;
  BoardNeighbours around = {};  // where it stood
};

// Where a removed board stood, by the keys of the boards before and after it; none at either
// end of the list.
struct BoardPlace {
  std::optional<BoardKey> before;
  std::optional<BoardKey> after;
};

// A board the sysop changed in place: its lines before and after.
struct EditedBoard {
  BoardRecord before;
  BoardRecord after;
};

// A deleted or pruned board, or the lines an edit replaced, as a restore needs it.
struct RemovedBoard {
  int64_t id = 0;
  ChangeKind kind = ChangeKind::Deleted;
  int64_t at = 0;
  Actor actor;
  BoardRecord board;
  std::optional<int64_t> restoredBy;    // the restore that put it back already, if one did
  std::optional<int64_t> restoredAt;    // and when
  std::optional<BoardRecord> editedTo;  // an edit: the lines it put in their place
  std::optional<BoardPlace> place;      // none: removed before the history kept where
};

enum class CheckVerdict { Answered, Failed, NotChecked };

// One check of one board.
struct CheckRecord {
  BoardRecord board;  // its whole lines: the check is kept under boardKeyOf(board)
  int64_t at = 0;
  CheckVerdict verdict = CheckVerdict::NotChecked;
  std::string outcome;      // how it ended, as the check names it ("answered", "refused", ...)
  std::string connectedTo;  // the numeric address connected to
  std::optional<int64_t> connectMicros;
  std::string firstLine;  // the board's first line of text, UTF-8
  std::string detail;     // why it was not checked, or what failed
  // A failure in a run in which every board checked failed (this machine's own network down,
  // most likely): kept, but counted toward no board's state.
  bool outage = false;
};

// When a board now in the list came into it, and who added it: the last add or import of a
// board with its key.
struct Addition {
  int64_t at = 0;
  ChangeKind kind = ChangeKind::Added;
  Actor actor;
};

class History {
 public:
  // Opens the history beside the list of dataDir for reading and writing, creating it when
  // it is missing, and brings an older file up to this version's schema.
  static HistoryResult<std::unique_ptr<History>> open(const std::string& dataDir, HistoryUse use);
  // Opens the history beside the list of dataDir for reading only. No history at all yet (no
  // file, or an empty one) is no error: the value is then null.
  static HistoryResult<std::unique_ptr<History>> openForReading(
      const std::string& dataDir, HistoryUse use = HistoryUse::Command);

  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  const std::string& path() const { return path_; }

  // A board added in the door.
  HistoryResult<RecordedChange> recordAdd(const Actor& actor, int64_t at, const BoardRecord& board);
  // A board deleted in the door, from where it stood; its ID is the one to restore it by.
  HistoryResult<RecordedChange> recordDelete(const Actor& actor, int64_t at,
                                             const BoardRecord& board,
                                             const BoardNeighbours& around = {});
  // The boards an import added, as one change.
  HistoryResult<RecordedChange> recordImport(const Actor& actor, int64_t at,
                                             std::string_view source,
                                             const std::vector<BoardRecord>& boards);
  // Boards the sysop changed in place (razized edit, or an import's updates from source), as one
  // change; each board's ID (the lines before) is the one to undo its edit by.
  HistoryResult<RecordedChange> recordEdit(const Actor& actor, int64_t at, std::string_view source,
                                           const std::vector<EditedBoard>& boards);
  // Boards a prune removed, as one change.
  HistoryResult<RecordedChange> recordPrune(const Actor& actor, int64_t at,
                                            const std::vector<PrunedBoard>& boards);
  // Deleted or pruned boards put back, as one change: each ID is marked restored by it. All or
  // nothing: an ID that names no deleted or pruned board, one restored already and one given
  // twice are Refused, and then nothing is recorded.
  HistoryResult<RecordedChange> recordRestore(const Actor& actor, int64_t at,
                                              const std::vector<int64_t>& ids);
  // The deleted or pruned board with this ID; none when no such board was removed.
  HistoryResult<std::optional<RemovedBoard>> removedBoard(int64_t id);

  // The changes, newest first: all of them, or the newest limit.
  HistoryResult<std::vector<Change>> changes(size_t limit = 0);
  // The change with this ID and its boards; none when there is no such change.
  HistoryResult<std::optional<Change>> change(int64_t id);

  // The results of one run of checks, as one transaction.
  HistoryResult<bool> recordChecks(const std::vector<CheckRecord>& checks);
  // For each board (whole lines), its checks since it last came into the list.
  HistoryResult<std::vector<CheckSummary>> checkSummaries(const std::vector<BoardRecord>& boards);
  // For each board (whole lines), when it was added and by whom, as far as the history knows.
  HistoryResult<std::vector<std::optional<Addition>>> additions(
      const std::vector<BoardRecord>& boards);

 private:
  History(std::string path, std::unique_ptr<Database> db);
  template <class T, class Work>
  HistoryResult<T> guarded(Work work);
  RecordedChange insertChange(ChangeKind kind, const Actor& actor, int64_t at,
                              std::string_view source);
  HistoryResult<RecordedChange> recordBoards(ChangeKind kind, const Actor& actor, int64_t at,
                                             std::string_view source,
                                             const std::vector<BoardRow>& rows);

  std::string path_;
  std::unique_ptr<Database> db_;
};

}  // namespace razized
