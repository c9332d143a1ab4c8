// Loading RAZIZED.DAT into the board table, and the door's changes written back through the host.
#include "boards/list_file.h"

#include <optional>
#include <utility>
#include <vector>

#include "boards/list_format.h"
#include "fatal/fatal.h"
#include "files/files.h"
#include "host/host.h"

namespace razized {

std::string boardFilePath;

namespace {

// Another node holds the list's lock: its rewrite is under way, on slow storage perhaps. The
// door waits as long as it takes, busy to the caller as in any other wait; a hang-up or a stop
// ends the wait through the host's delay.
void waitForTheLock(int milliseconds) {
  hostDelay(static_cast<uint32_t>(milliseconds));
}

// A caller who has finished a change and hangs up (or a BBS that closes the line and sends
// SIGHUP) while the save waits for the lock still has the change saved when the lock comes free
// within this time; the visit then ends as it would have. Past it, the change is given up.
constexpr int SAVE_GRACE_MS = 3000;

struct SaveWait {
  std::optional<RunEnded> ended;  // how the visit ended while its change waited
  int graceLeftMs = SAVE_GRACE_MS;
};
SaveWait saveWait;

void waitForTheLockToSave(int milliseconds) {
  if (!saveWait.ended) {
    try {
      hostDelay(static_cast<uint32_t>(milliseconds));
      return;
    } catch (const RunEnded& ended) {
      saveWait.ended = ended;
    }
  }
  if (saveWait.graceLeftMs <= 0) throw *saveWait.ended;
  // The visit is over; no host call is made any more, only the change is left to finish.
  sleepMs(milliseconds);
  saveWait.graceLeftMs -= milliseconds;
}

// Nothing removed yet.
ListChange noRemovals() {
  return ListChange{ChangeKind::Deleted, {}, {}};
}

// The removals made in the table since the last save.
ListChange queued = noRemovals();

// Sees the steps of this run's rewrites.
ReplaceObserver* stepObserver = nullptr;

// The file the door creates when there is none: one board whose fields are all empty.
const std::string NEW_FILE(FIELD_COUNT, '\n');

void logFileError(const std::string& error) {
  hostLog("list file: " + error);
}

// Fills the table with boards, up to its capacity, calling afterRecord for each board stored.
void fillTable(const std::vector<BoardRecord>& boards, AfterRecord afterRecord) {
  resetBoardTable();
  int32_t count = 0;
  for (const BoardRecord& board : boards) {
    if (count == BOARD_CAPACITY) break;
    ++count;
    storeBoardRecord(count, board);
    boardCount = static_cast<int16_t>(count);
    if (afterRecord != nullptr) afterRecord(count);
  }
}

// Fills the table from what the file holds.
void fillTable(const ListImage& image, AfterRecord afterRecord) {
  std::vector<BoardRecord> boards;
  for (const ListRecord& record : image.records) {
    if (boards.size() == static_cast<size_t>(BOARD_CAPACITY)) break;
    boards.push_back(record.board);
  }
  fillTable(boards, afterRecord);
}

// Puts the table back as the file was last read, undoing a change the door made on it: the
// boards it added stand last, and its removals go back in reverse order, each at its index.
// Nothing else changes the table between two reads, so no copy of the list is kept for this
// (every node would hold one): a table that cannot hold the change undone is a fault.
void undoInTable(const ListChange& change) {
  for (size_t i = 0; i < change.added.size(); ++i) {
    if (boardCount == 0) fatal("undoing an added board: the table holds no board");
    clearBoardSlot(boardCount);
    --boardCount;
  }
  for (auto removal = change.removed.rbegin(); removal != change.removed.rend(); ++removal) {
    auto at = static_cast<int16_t>(removal->index + 1);
    if (boardCount >= BOARD_CAPACITY || at > boardCount + 1) {
      fatal("undoing a removal at board " + std::to_string(at) + ": the table holds " +
            std::to_string(boardCount) + " boards");
    }
    ++boardCount;
    for (int16_t i = boardCount; i > at; --i) storeBoardRecord(i, boardRecordAt(i - 1));
    storeBoardRecord(at, removal->board);
  }
}

void noteOverCapacity(const ListImage& image) {
  if (image.records.size() <= static_cast<size_t>(BOARD_CAPACITY)) return;
  hostLog("list file: " + boardFilePath + " holds " + std::to_string(image.records.size()) +
          " boards; the first " + std::to_string(BOARD_CAPACITY) +
          " are shown, the rest are kept in the file");
}

// Creates the list file unless another node did so first; then reads it.
ReadResult createAndRead(std::string& bytes, std::string& error) {
  FileLock lock(boardFilePath, waitForTheLock, error);
  if (!lock.held()) return ReadResult::Failed;
  ReadResult result = readListFile(boardFilePath, bytes, error);
  if (result != ReadResult::Missing) return result;
  Replaced created = replaceFileAtomically(boardFilePath, NEW_FILE, error, stepObserver);
  if (created == Replaced::No) return ReadResult::Failed;
  if (created == Replaced::NotFlushed) logFileError("warning: " + error);
  bytes = NEW_FILE;
  return ReadResult::Ok;
}

// The list cannot be used: it is left as it is and the door stops.
bool refuseList(const std::string& error) {
  logFileError(error + " (left as it is; the door stops)");
  resetBoardTable();
  return false;
}

}  // namespace

bool loadBoardTable(AfterRecord afterRecord) {
  queued = noRemovals();
  std::string bytes, error;
  // Resolved once: a list shared through a link is read, locked and replaced at its target.
  if (!resolveDataPath(joinPath(hostDirectory(), LIST_FILE_NAME), boardFilePath, error)) {
    return refuseList(error);
  }
  ReadResult result = readListFile(boardFilePath, bytes, error);
  if (result == ReadResult::Missing) result = createAndRead(bytes, error);
  if (result != ReadResult::Ok) return refuseList(error);
  ListImage image = parseListFile(bytes);
  noteOverCapacity(image);
  fillTable(image, afterRecord);
  return true;
}

ChangeOutcome saveListChange(const ListChange& change) {
  saveWait = SaveWait{};
  ListAccess access{waitForTheLockToSave, [](std::string_view line) { hostLog(line); },
                    stepObserver};
  ChangeOutcome outcome;
  try {
    outcome = applyListChange(boardFilePath, change, access);
  } catch (const RunEnded&) {
    logFileError("the visit ended while waiting for the lock on " + boardFilePath +
                 " (change not saved)");
    throw;
  }
  if (outcome.list) {
    fillTable(*outcome.list, nullptr);
  } else {
    logFileError(outcome.listError + " (the list shown is the one last read)");
    undoInTable(change);
  }
  // Recorded once the list's lock is free again: the history never holds other nodes back.
  for (size_t i = 0; i < outcome.removedLines.size(); ++i) {
    HostNeighbours around;
    if (i < outcome.removedFrom.size()) {
      const BoardNeighbours& from = outcome.removedFrom[i];
      if (from.before) around.before.assign(from.before->fields.begin(), from.before->fields.end());
      if (from.after) around.after.assign(from.after->fields.begin(), from.after->fields.end());
    }
    hostRecordListChange(DoorChange::Deleted, outcome.removedLines[i].fields, around);
  }
  for (const BoardRecord& lines : outcome.addedLines) {
    hostRecordListChange(DoorChange::Added, lines.fields);
  }
  if (saveWait.ended) throw *saveWait.ended;  // the visit ended while its change was saved
  return outcome;
}

void removeBoard(int16_t k) {
  if (k < 1 || k > boardCount) return;
  queued.removed.push_back(BoardRemoval{boardRecordAt(k), static_cast<size_t>(k - 1)});
  for (int16_t i = k; i < boardCount; ++i) storeBoardRecord(i, boardRecordAt(i + 1));
  clearBoardSlot(boardCount);
  --boardCount;
}

ChangeOutcome saveBoardTable() {
  ListChange change = std::exchange(queued, noRemovals());
  return saveListChange(change);
}

void resetListFile(ReplaceObserver* observer) {
  boardFilePath.clear();
  queued = noRemovals();
  stepObserver = observer;
}

}  // namespace razized
