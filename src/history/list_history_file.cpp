// What razized.db tells the list commands (read without ever creating or changing it), and the
// imports they record in it.
#include "history/list_history_file.h"

#include <ctime>

#include "history/history.h"
#include "history/history_text.h"

namespace razized {

// Each method opens the history for one call, passes the request on and lets the history go again
// on return. Success is an empty optional, and failure is the history's message as text. Reading
// origins creates no file and waits only as long as a door would, while the recording methods open
// for writing with a command's longer wait. What they record is filed under sysopActor and the
// current time. originsOf clears its result first, so a failure leaves it empty.
std::optional<std::string> ListHistoryFile::originsOf(
    const std::string& dataDir, const std::vector<BoardRecord>& boards,
    std::vector<std::optional<BoardOrigin>>& origins) {
  origins.clear();
  // A lock of another process is waited for as a door node waits: the list goes out without
  // what the history adds sooner than a sysop waits for it.
  HistoryResult<std::unique_ptr<History>> reader =
      History::openForReading(dataDir, HistoryUse::Door);
  if (!reader.ok()) return reader.error->message;
  if (reader.value == nullptr) {
    // With no history yet, each board still gets an entry, an empty one, so that origins matches
    // boards by index.
    origins.resize(boards.size());
    return std::nullopt;
  }
  HistoryResult<std::vector<std::optional<Addition>>> additions = reader.value->additions(boards);
  if (!additions.ok()) return additions.error->message;
  // The additions come one for each board, and one entry is pushed for each, an empty one where
  // the history knows nothing, so the positions stay aligned.
  for (const std::optional<Addition>& addition : additions.value) {
    if (!addition) {
      origins.emplace_back();
      continue;
    }
    // A kind other than Imported counts as added by hand.
    origins.push_back(BoardOrigin{addition->at, readableText(addition->actor.name),
                                  addition->actor.node, addition->kind == ChangeKind::Imported});
  }
  return std::nullopt;
}

// All the boards go in as one change, and change gets its number only on success; after a failure
// it keeps what the caller had in it.
std::optional<std::string> ListHistoryFile::recordImport(const std::string& dataDir,
                                                         const std::string& source,
                                                         const std::vector<BoardRecord>& boards,
                                                         int64_t& change) {
  HistoryResult<std::unique_ptr<History>> history = History::open(dataDir, HistoryUse::Command);
  if (!history.ok()) return history.error->message;
  HistoryResult<RecordedChange> recorded = history.value->recordImport(
      sysopActor(), static_cast<int64_t>(std::time(nullptr)), source, boards);
  if (!recorded.ok()) return recorded.error->message;
  change = recorded.value.change;
  return std::nullopt;
}

std::optional<std::string> ListHistoryFile::recordAdd(const std::string& dataDir,
                                                      const BoardRecord& board, int64_t& change) {
  HistoryResult<std::unique_ptr<History>> history = History::open(dataDir, HistoryUse::Command);
  if (!history.ok()) return history.error->message;
  HistoryResult<RecordedChange> recorded =
      history.value->recordAdd(sysopActor(), static_cast<int64_t>(std::time(nullptr)), board);
  if (!recorded.ok()) return recorded.error->message;
  change = recorded.value.change;
  return std::nullopt;
}

// Each board becomes a change of its own, not one change for all. If the third of five fails, the
// first two stay recorded and ids holds their two IDs, which tells the caller how far it got.
std::optional<std::string> ListHistoryFile::recordDeletes(const std::string& dataDir,
                                                          const std::vector<BoardRecord>& boards,
                                                          std::vector<int64_t>& ids) {
  ids.clear();
  HistoryResult<std::unique_ptr<History>> history = History::open(dataDir, HistoryUse::Command);
  if (!history.ok()) return history.error->message;
  for (const BoardRecord& board : boards) {
    HistoryResult<RecordedChange> recorded =
        history.value->recordDelete(sysopActor(), static_cast<int64_t>(std::time(nullptr)), board);
    if (!recorded.ok()) return recorded.error->message;
    // front() on an empty vector is undefined, so 0 takes the place of a missing ID, and ids stays
    // in step with boards.
    ids.push_back(recorded.value.boards.empty() ? 0 : recorded.value.boards.front());
  }
  return std::nullopt;
}

// before[i] and after[i] are the same board's lines, so both lists must be in the same order. All
// pairs go in as one change; unlike in recordDeletes, a failure leaves change and ids untouched.
std::optional<std::string> ListHistoryFile::recordEdits(
    const std::string& dataDir, const std::string& source, const std::vector<BoardRecord>& before,
    const std::vector<BoardRecord>& after, int64_t& change, std::vector<int64_t>& ids) {
  std::vector<EditedBoard> edited;
  // Stops at the shorter list: 3 before and 2 after give 2 pairs.
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    edited.push_back(EditedBoard{before[i], after[i]});
  }
  HistoryResult<std::unique_ptr<History>> history = History::open(dataDir, HistoryUse::Command);
  if (!history.ok()) return history.error->message;
  HistoryResult<RecordedChange> recorded = history.value->recordEdit(
      sysopActor(), static_cast<int64_t>(std::time(nullptr)), source, edited);
  if (!recorded.ok()) return recorded.error->message;
  change = recorded.value.change;
  ids = recorded.value.boards;
  return std::nullopt;
}

}  // namespace razized
