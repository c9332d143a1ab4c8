// Loading RAZIZED.DAT into the board table and writing each change back, safely shared.
#include "boards/list_file.h"

#include <optional>

#include "boards/list_format.h"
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

// The board that the last removeBoard took out of the table, until saveBoardTable writes it.
struct PendingDelete {
  bool active = false;
  int16_t index = 0;
  BoardRecord board;
};
PendingDelete pendingDelete;

// The file the door creates when there is none: one board whose fields are all empty.
const std::string NEW_FILE(FIELD_COUNT, '\n');

ReadResult readList(std::string& bytes, std::string& error) {
  return readRegularFile(boardFilePath, LIST_FILE_MAX_BYTES, bytes, error);
}

void logFileError(const std::string& error) {
  hostLog("list file: " + error);
}

// Fills the table from image, up to its capacity, calling afterRecord for each board stored.
void fillTable(const ListImage& image, AfterRecord afterRecord) {
  resetBoardTable();
  int32_t count = 0;
  for (const ListRecord& record : image.records) {
    if (count == BOARD_CAPACITY) break;
    ++count;
    storeBoardRecord(count, record.board);
    boardCount = static_cast<int16_t>(count);
    if (afterRecord != nullptr) afterRecord(count);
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
  ReadResult result = readList(bytes, error);
  if (result != ReadResult::Missing) return result;
  if (!replaceFileAtomically(boardFilePath, NEW_FILE, error)) return ReadResult::Failed;
  bytes = NEW_FILE;
  return ReadResult::Ok;
}

// Takes a change that did not reach the file back out of the table: the added board (the
// last one) goes, a deleted board returns to its place.
void undoInTable(const PendingDelete& change) {
  if (!change.active) {
    clearBoardSlot(boardCount);
    --boardCount;
    return;
  }
  if (boardCount >= BOARD_CAPACITY) return;  // cannot happen: the delete made room for it
  for (int16_t i = boardCount; i >= change.index; --i) storeBoardRecord(i + 1, boardRecordAt(i));
  storeBoardRecord(change.index, change.board);
  ++boardCount;
}

// Puts the table back in step with the file after a rewrite that did not happen. When the
// file cannot be read either, the table goes back to what the file held when last read.
void refreshAfterFailure(const PendingDelete& change) {
  std::string bytes, error;
  if (readList(bytes, error) == ReadResult::Ok) {
    fillTable(parseListFile(bytes), nullptr);
  } else {
    logFileError(error + " (the list shown is the one last read)");
    undoInTable(change);
  }
}

// The list cannot be used: it is left as it is and the door stops.
bool refuseList(const std::string& error) {
  logFileError(error + " (left as it is; the door stops)");
  resetBoardTable();
  return false;
}

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

}  // namespace

bool loadBoardTable(AfterRecord afterRecord) {
  pendingDelete = PendingDelete{};
  std::string bytes, error;
  // Resolved once: a list shared through a link is read, locked and replaced at its target.
  if (!resolveDataPath(joinPath(hostDirectory(), LIST_FILE_NAME), boardFilePath, error)) {
    return refuseList(error);
  }
  ReadResult result = readList(bytes, error);
  if (result == ReadResult::Missing) result = createAndRead(bytes, error);
  if (result != ReadResult::Ok) return refuseList(error);
  ListImage image = parseListFile(bytes);
  noteOverCapacity(image);
  fillTable(image, afterRecord);
  return true;
}

void removeBoard(int16_t k) {
  if (k < 1 || k > boardCount) return;
  pendingDelete = {true, k, boardRecordAt(k)};
  for (int16_t i = k; i < boardCount; ++i) storeBoardRecord(i, boardRecordAt(i + 1));
  clearBoardSlot(boardCount);
  --boardCount;
}

namespace {

// Writes the pending change (a delete, else the add of board boardCount) into the file.
bool saveChange() {
  PendingDelete change = pendingDelete;
  pendingDelete = PendingDelete{};
  if (!change.active && boardCount < 1) return true;
  BoardRecord added = change.active ? BoardRecord{} : boardRecordAt(boardCount);

  std::string error;
  std::optional<FileLock> lock;
  try {
    lock.emplace(boardFilePath, waitForTheLockToSave, error);
  } catch (const RunEnded&) {
    logFileError("the visit ended while waiting for the lock on " + boardFilePath +
                 " (change not saved)");
    throw;
  }
  std::string bytes;
  ReadResult read = lock->held() ? readList(bytes, error) : ReadResult::Failed;
  if (read == ReadResult::Failed) {
    logFileError(error + " (change not saved)");
    refreshAfterFailure(change);
    return false;
  }
  removeStaleTemporaries(boardFilePath);
  ListImage image = parseListFile(bytes);
  if (change.active) {
    auto found = findRecord(image, change.board, static_cast<size_t>(change.index - 1));
    if (!found) {
      hostLog("board " + quoted(change.board.fields[0]) + " was already deleted by another node");
      fillTable(image, nullptr);
      return true;
    }
    image.records.erase(image.records.begin() + static_cast<long>(*found));
  } else {
    appendRecord(image, added);
  }
  if (!replaceFileAtomically(boardFilePath, serializeListFile(image), error)) {
    logFileError(error + " (change not saved)");
    refreshAfterFailure(change);
    return false;
  }
  hostLog((change.active ? "deleted board " : "added board ") +
          quoted(change.active ? change.board.fields[0] : added.fields[0]));
  fillTable(image, nullptr);
  return true;
}

}  // namespace

bool saveBoardTable() {
  saveWait = SaveWait{};
  bool saved = saveChange();
  if (saveWait.ended) throw *saveWait.ended;  // the visit ended while its change was saved
  return saved;
}

void resetListFile() {
  boardFilePath.clear();
  pendingDelete = PendingDelete{};
}

}  // namespace razized
