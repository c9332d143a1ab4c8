// What the sysop sees of a check: a progress line and a table on a terminal, one line per
// board elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "check/check_result.h"

namespace razized {

// How many boards ended each way, and how many there are in all.
struct CheckCounts {
  size_t total = 0;
  std::array<size_t, CHECK_OUTCOME_COUNT> byOutcome{};

  // Boards not checked only for being on this machine or a private network.
  size_t privateRefused = 0;

  void add(CheckOutcome outcome) { ++byOutcome[static_cast<size_t>(outcome)]; }
  size_t of(CheckOutcome outcome) const { return byOutcome[static_cast<size_t>(outcome)]; }
  size_t done() const;
  size_t failed() const;
};

// "checked 40 of 158: 30 answered, 8 failed, 2 not checked, 118 left" (on a terminal the report
// adds the board it has waited on longest: "; waiting longest on "Dune BBS"")
std::string progressLine(const CheckCounts& counts);
// "158 boards in 2 min 41 s: 120 answered, 20 failed (8 accepted but silent, ...), 18 not checked"
std::string summaryLine(const CheckCounts& counts, int64_t elapsedMicros);
// One board as a line of tab-separated fields: number, state, name, address, address
// connected to, connect time in ms, and the first line (answered) or the reason.
std::string plainLine(const CheckResult& result);
// Every result as a table sorted by state, then by board number, that fits width: the address
// and the last column are cut (ending in "…"); the state, the number, the name stay whole.
std::string resultTable(std::vector<CheckResult> results, size_t width);
// Board text (CP437) as UTF-8 for the report, control codes dropped.
std::string displayText(const std::string& cp437);

// The report as a sink. On a terminal the progress line is redrawn in place after every
// result, and finish() prints the table and the summary. Elsewhere each board's plain line is
// printed as soon as it and every board before it have ended, so the lines are in list order.
class CheckReport : public ResultSink {
 public:
  CheckReport(std::FILE* out, bool terminal, size_t total, size_t width);
  void started(const CheckTarget& target) override;
  void finished(const CheckResult& result) override;
  // After the run (whole or stopped): what is left to print.
  void finish(int64_t elapsedMicros, bool stopped);
  const CheckCounts& counts() const { return counts_; }

 private:
  void drawProgress();

  std::FILE* out_;
  bool terminal_;
  size_t width_;
  CheckCounts counts_;
  std::vector<CheckResult> results_;
  std::map<int, CheckResult> waiting_;  // plain lines that wait for an earlier board
  std::map<uint64_t, int> running_;     // boards being checked, by when they started
  std::map<int, std::string> names_;    // their names, by position
  uint64_t nextStart_ = 0;
  int nextPosition_ = 1;
  size_t progressWidth_ = 0;
};

}  // namespace razized
