// Pruning the list: the gone boards found on the list as it is now, taken out in one change
// through the list's entry point, and the change recorded in the history so it can be undone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boards/list_change.h"
#include "check/prune_plan.h"
#include "history/history.h"

namespace razized {

// The gone boards of one list file.
struct PrunePlan {
  std::string listPath;  // RAZIZED.DAT, or the file a link there leads to
  std::vector<GoneBoard> gone;
};

enum class PlanResult { Ready, ListUnreadable, HistoryUnreadable };

// Reads the list of dataDir as it is now and finds its boards that the history's checks say
// are gone after days days. error says why when the list or the history cannot be read.
PlanResult planPrune(const std::string& dataDir, History& history, int days, PrunePlan& plan,
                     std::string& error);

// What became of a prune.
struct PruneOutcome {
  ChangeOutcome change;
  std::vector<GoneBoard> pruned;     // taken out of the list, with their IDs once recorded
  std::vector<GoneBoard> leftAlone;  // changed or deleted by another process since the plan
  // The boards were taken out, but the history could not record them.
  std::optional<HistoryError> notRecorded;
};

// Takes the plan's boards out of the list file in one change (the lock waited for through
// access), each found by its contents; a board that is no longer there as the plan saw it is
// left alone. Those taken out are recorded in the history as one prune by actor at at.
PruneOutcome applyPrune(const PrunePlan& plan, History& history, const Actor& actor, int64_t at,
                        const ListAccess& access);

}  // namespace razized
