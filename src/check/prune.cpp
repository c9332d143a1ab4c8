// The gone boards taken out of the list in one change, and recorded in the history.
#include "check/prune.h"

#include <algorithm>
#include <utility>

#include "files/files.h"

namespace razized {

PlanResult planPrune(const std::string& dataDir, History& history, int days, PrunePlan& plan,
                     std::string& error) {
  plan = PrunePlan{};
  if (!resolveDataPath(joinPath(dataDir, LIST_FILE_NAME), plan.listPath, error)) {
    return PlanResult::ListUnreadable;
  }
  std::string bytes;
  switch (readListFile(plan.listPath, bytes, error)) {
    case ReadResult::Ok:
      break;
    case ReadResult::Missing:
      error = plan.listPath + ": no such file";
      return PlanResult::ListUnreadable;
    case ReadResult::Failed:
      return PlanResult::ListUnreadable;
  }
  ListImage image = parseListFile(bytes);
  HistoryResult<std::vector<CheckSummary>> summaries = history.checkSummaries(wholeBoards(image));
  if (!summaries.ok()) {
    error = summaries.error->message;
    return PlanResult::HistoryUnreadable;
  }
  plan.gone = goneBoards(image, summaries.value, days);
  return PlanResult::Ready;
}

PruneOutcome applyPrune(const PrunePlan& plan, History& history, const Actor& actor, int64_t at,
                        const ListAccess& access) {
  PruneOutcome outcome;
  ListChange change{ChangeKind::Pruned, {}, {}};
  // Each is found by the lines the list holds, preferably where the plan saw it; the removals
  // before it have moved it up by one each.
  for (size_t i = 0; i < plan.gone.size(); ++i) {
    const GoneBoard& board = plan.gone[i];
    change.removed.push_back(BoardRemoval{board.record.board, board.index - i});
  }
  outcome.change = applyListChange(plan.listPath, change, access);
  if (!outcome.change.landed()) return outcome;

  std::vector<BoardRecord> notFound = outcome.change.gone;
  for (const GoneBoard& board : plan.gone) {
    auto missing = std::find(notFound.begin(), notFound.end(), board.record.board);
    if (missing != notFound.end()) {
      notFound.erase(missing);
      outcome.leftAlone.push_back(board);
    } else {
      outcome.pruned.push_back(board);
    }
  }
  if (outcome.pruned.empty()) return outcome;

  // The boards taken out, in the change's order, each with where it stood.
  std::vector<PrunedBoard> records;
  const std::vector<BoardNeighbours>& from = outcome.change.removedFrom;
  for (size_t i = 0; i < outcome.pruned.size(); ++i) {
    const GoneBoard& board = outcome.pruned[i];
    records.push_back(PrunedBoard{board.record.whole, board.lastAnswer, board.failedChecks,
                                  i < from.size() ? from[i] : BoardNeighbours{}});
  }
  HistoryResult<RecordedChange> recorded = history.recordPrune(actor, at, records);
  if (!recorded.ok()) {
    outcome.notRecorded = std::move(recorded.error);
    return outcome;
  }
  for (size_t i = 0; i < outcome.pruned.size() && i < recorded.value.boards.size(); ++i) {
    outcome.pruned[i].id = recorded.value.boards[i];
  }
  return outcome;
}

}  // namespace razized
