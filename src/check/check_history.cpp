// A run's results as the history's check records.
#include "check/check_history.h"

namespace razized {

CheckRecord checkRecordOf(const CheckResult& result) {
  CheckRecord record;
  record.board = result.board;
  record.at = result.checkedAt;
  if (result.outcome == CheckOutcome::Answered) {
    record.verdict = CheckVerdict::Answered;
  } else if (outcomeFailed(result.outcome)) {
    record.verdict = CheckVerdict::Failed;
  } else {
    record.verdict = CheckVerdict::NotChecked;
  }
  record.outcome = std::string(outcomeName(result.outcome));
  record.connectedTo = result.address;
  if (result.connectMicros >= 0) record.connectMicros = result.connectMicros;
  record.firstLine = result.firstLine;
  record.detail = result.detail;
  return record;
}

bool markOutage(std::vector<CheckRecord>& records) {
  bool failed = false;
  for (const CheckRecord& record : records) {
    if (record.verdict == CheckVerdict::Answered) return false;
    failed = failed || record.verdict == CheckVerdict::Failed;
  }
  if (!failed) return false;
  for (CheckRecord& record : records) record.outage = record.verdict == CheckVerdict::Failed;
  return true;
}

std::optional<HistoryError> keepChecks(const std::string& dataDir,
                                       const std::vector<CheckRecord>& records) {
  HistoryResult<std::unique_ptr<History>> opened = History::open(dataDir, HistoryUse::Command);
  if (!opened.ok()) return opened.error;
  HistoryResult<bool> kept = opened.value->recordChecks(records);
  if (!kept.ok()) return kept.error;
  return std::nullopt;
}

}  // namespace razized
