// What one check of one board found, and the sink that every result flows out through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boards/board_table.h"

namespace razized {

// How a check ended. The order is the order of the report's table.
enum class CheckOutcome {
  Answered,     // connected and the board sent at least one byte
  Silent,       // connected, but nothing came within the answer time
  Refused,      // the connection was refused
  TimedOut,     // no connection (or no name) within the connect time
  Unreachable,  // no route to the board, or the name lookup itself failed
  NoSuchHost,   // the name does not exist
  NotChecked,   // a phone number, no usable address, or refused by policy
};

inline constexpr int CHECK_OUTCOME_COUNT = 7;

// The outcome as the report shows it: "answered", "accepted but silent", ...
std::string_view outcomeName(CheckOutcome outcome);
// True for the outcomes that count as a failed check (not answered, not "not checked").
bool outcomeFailed(CheckOutcome outcome);

// One board to check: where it stands in the list and what its address field says.
struct CheckTarget {
  int position = 0;          // 1-based board number in RAZIZED.DAT
  BoardRecord board;         // its ten fields as the door reads them
  std::string addressField;  // the whole third line of its record, line end taken off
};

// Everything a check found, as the history keeps it.
struct CheckResult {
  int position = 0;
  BoardRecord board;
  std::string addressField;
  std::string host;     // the host name or address the field named; empty when none
  uint16_t port = 0;    // the port it named, 23 when none; 0 when none was parsed
  std::string address;  // the numeric address connected to; empty when none was
  CheckOutcome outcome = CheckOutcome::NotChecked;
  std::string detail;          // why not checked, or what failed ("refused by policy: ...")
  std::string firstLine;       // the board's first line of text, UTF-8, at most 80 characters
  int64_t connectMicros = -1;  // how long the TCP connect took; -1 when there was none
  int64_t checkedAt = 0;       // when the check started: seconds since 1970 (UTC)
  // Not checked only for being on this machine or a private network: --allow-private checks it.
  bool privateRefused = false;
};

// Receives every result of a run, one call per board, on the thread that runs the check.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // A check of this board is starting (not called for boards that are not checked).
  virtual void started(const CheckTarget&) {}
  virtual void finished(const CheckResult& result) = 0;
};

}  // namespace razized
