// The boards' states from their check summaries.
#include "history/list_standings.h"

#include "history/history.h"

namespace razized {

bool readStandings(const std::string& dataDir, const std::vector<BoardRecord>& boards, int goneDays,
                   std::vector<BoardStanding>& standings, std::string& error) {
  standings.clear();
  // A lock of another process is waited for as a door node waits: the list goes out without
  // the states sooner than a sysop waits for them.
  HistoryResult<std::unique_ptr<History>> opened =
      History::openForReading(dataDir, HistoryUse::Door);
  if (!opened.ok()) {
    error = opened.error->message;
    return false;
  }
  if (!opened.value) return true;
  HistoryResult<std::vector<CheckSummary>> summaries = opened.value->checkSummaries(boards);
  if (!summaries.ok()) {
    error = summaries.error->message;
    return false;
  }
  for (const CheckSummary& summary : summaries.value) {
    standings.push_back(BoardStanding{std::string(boardStateName(boardState(summary, goneDays))),
                                      summary.lastAnswer});
  }
  return true;
}

}  // namespace razized
