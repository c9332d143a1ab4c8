// Recording a visit's adds and deletes: the history opened once, changes that cannot be recorded
// at once kept in order and tried again, and nothing ever thrown at the door.
#include "history/door_history.h"

#include <utility>

namespace razized {

namespace {

std::string described(ChangeKind kind, const BoardRecord& board) {
  return std::string(kind == ChangeKind::Deleted ? "deleted" : "added") + " board \"" +
         board.fields[FIELD_NAME - 1] + "\"";
}

std::string changes(size_t count) {
  return std::to_string(count) + (count == 1 ? " change" : " changes");
}

}  // namespace

DoorHistory::DoorHistory(std::string dataDir, Actor actor, Log log)
    : dataDir_(std::move(dataDir)), actor_(std::move(actor)), log_(std::move(log)) {}

DoorHistory::~DoorHistory() = default;

void DoorHistory::note(ChangeKind kind, const BoardRecord& board, int64_t at,
                       const BoardNeighbours& around) {
  if (waiting_.size() >= MOST_WAITING) {
    giveUp(waiting_.front(), "too many changes waited for it");
    waiting_.pop_front();
  }
  waiting_.push_back({kind, board, at, around});
  due_ = true;
}

void DoorHistory::recordNoted() {
  if (!due_) return;
  due_ = false;
  tryRecording(false);
}

void DoorHistory::finish() {
  due_ = false;
  if (!waiting_.empty()) tryRecording(true);
  history_.reset();
}

void DoorHistory::tryRecording(bool lastTry) {
  size_t count = waiting_.size();
  std::optional<HistoryError> error = recordWaiting();
  if (!error) {
    if (failedBefore_) log_("history: " + changes(count) + " that waited recorded now");
    failedBefore_ = false;
    return;
  }
  failedBefore_ = true;
  if (lastTry) {
    for (const Waiting& change : waiting_) giveUp(change, error->message);
    waiting_.clear();
    return;
  }
  const Waiting& first = waiting_.front();
  std::string what =
      waiting_.size() == 1 ? described(first.kind, first.board) : changes(waiting_.size());
  log_("history: " + what + " not recorded yet: " + error->message +
       "; tried again at the next change and at the end of the visit");
}

std::optional<HistoryError> DoorHistory::recordWaiting() {
  while (!waiting_.empty()) {
    if (!history_) {
      HistoryResult<std::unique_ptr<History>> opened = History::open(dataDir_, HistoryUse::Door);
      if (!opened.ok()) return opened.error;
      history_ = std::move(opened.value);
    }
    const Waiting& change = waiting_.front();
    HistoryResult<RecordedChange> recorded =
        change.kind == ChangeKind::Deleted
            ? history_->recordDelete(actor_, change.at, change.board, change.around)
            : history_->recordAdd(actor_, change.at, change.board);
    if (!recorded.ok()) {
      // Busy: the file is sound and stays open. Anything else may be mended meanwhile (a
      // damaged file moved aside, a permission put right): the next try opens it afresh.
      if (recorded.error->failure != HistoryFailure::Busy) history_.reset();
      return recorded.error;
    }
    // A deleted board's way back, for the sysop who reads the log.
    if (change.kind == ChangeKind::Deleted && !recorded.value.boards.empty()) {
      std::string id = std::to_string(recorded.value.boards.front());
      log_("history: " + described(change.kind, change.board) + " has ID " + id +
           "; razized restore " + id + " puts it back");
    }
    waiting_.pop_front();
  }
  return std::nullopt;
}

void DoorHistory::giveUp(const Waiting& change, const std::string& why) {
  std::string line =
      "history: " + described(change.kind, change.board) +
      (change.kind == ChangeKind::Deleted ? " is gone from the list" : " is in the list") +
      " but not in the history: " + why;
  // A deleted board the history never got is nowhere else: the log keeps its lines.
  if (change.kind == ChangeKind::Deleted) {
    line += "; its lines were:";
    for (const std::string& text : change.board.fields) line += " [" + text + "]";
  }
  log_(line);
}

}  // namespace razized
