// A run's results kept in the history, razized.db: one row per check per board.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "check/check_result.h"
#include "history/history.h"

namespace razized {

// The history's record of one result: kept under the key of the board's whole lines.
CheckRecord checkRecordOf(const CheckResult& result);

// A run in which boards were checked and every one of them failed: the machine's own uplink,
// DNS or firewall down, more likely than every board at once. Marks each failure of records so
// (kept, but counted toward no board's state) and returns true for such a run.
bool markOutage(std::vector<CheckRecord>& records);

// Collects every result of a run for the history.
class HistorySink : public ResultSink {
 public:
  void finished(const CheckResult& result) override { records_.push_back(checkRecordOf(result)); }
  const std::vector<CheckRecord>& records() const { return records_; }
  std::vector<CheckRecord>& records() { return records_; }

 private:
  std::vector<CheckRecord> records_;
};

// Hands every result to each sink in turn: the report and the history see the same run.
class SinkPair : public ResultSink {
 public:
  SinkPair(ResultSink& first, ResultSink& second) : first_(first), second_(second) {}
  void started(const CheckTarget& target) override {
    first_.started(target);
    second_.started(target);
  }
  void finished(const CheckResult& result) override {
    first_.finished(result);
    second_.finished(result);
  }

 private:
  ResultSink& first_;
  ResultSink& second_;
};

// Writes the records into the history beside the list of dataDir, as one transaction. Returns
// the error when they could not be kept.
std::optional<HistoryError> keepChecks(const std::string& dataDir,
                                       const std::vector<CheckRecord>& records);

}  // namespace razized
