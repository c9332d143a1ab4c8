// The door's own changes into the history, one visit at a time: the adds and deletes of one
// caller, recorded as they land without ever keeping the caller or the list waiting for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "boards/board_table.h"
#include "history/history.h"

namespace razized {

// The history is opened at the visit's first change and kept open for the rest of it. A change is
// noted at once and recorded when the host is about to wait for the caller anyway, so that the
// caller sees the list first. A change the history cannot take (another process holds it, it
// cannot be opened or written) waits, and is tried again, in order, when the next change comes
// and once more when the visit ends; only then is it given up, with a line in the log. Each try
// waits at most DOOR_WAIT for another process.
class DoorHistory {
 public:
  using Log = std::function<void(std::string_view line)>;

  // Changes waiting for the history, at most; a visit that makes more while it is unreachable
  // gives up its oldest.
  static constexpr size_t MOST_WAITING = 64;

  DoorHistory(std::string dataDir, Actor actor, Log log);
  ~DoorHistory();
  DoorHistory(const DoorHistory&) = delete;
  DoorHistory& operator=(const DoorHistory&) = delete;

  // A change that landed in the list at `at` (seconds since 1970): an Add or a Delete of the
  // board, its lines as the list holds them. Nothing is written yet.
  void note(ChangeKind kind, const BoardRecord& board, int64_t at,
            const BoardNeighbours& around = {});
  // Records the changes noted, unless the last try failed and nothing was noted since.
  void recordNoted();
  // The visit is over: a last try for the changes that wait; those the history still cannot take
  // are given up, each with a line in the log.
  void finish();
  // Changes not yet in the history.
  size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    ChangeKind kind;
    BoardRecord board;
    int64_t at;
    BoardNeighbours around;
  };
  // Records what waits and logs how it went; on the last try what cannot be recorded is given up.
  void tryRecording(bool lastTry);
  // Records what waits, oldest first, until one fails; its error, or none when all are in.
  std::optional<HistoryError> recordWaiting();
  void giveUp(const Waiting& change, const std::string& why);

  std::string dataDir_;
  Actor actor_;
  Log log_;
  std::unique_ptr<History> history_;
  std::deque<Waiting> waiting_;
  bool due_ = false;           // a change was noted since the last try
  bool failedBefore_ = false;  // the last try failed: what waits has waited through it
};

}  // namespace razized
