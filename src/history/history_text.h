// The history as a table for a sysop: a line for every board each change touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/history.h"
#include "model/board_text.h"

namespace razized {

// How much of each change the table shows.
enum class HistoryDetail {
  LinePerChange,  // a change of several boards (an import, a restore, a prune) as one line
  LinePerBoard,   // every board of every change
};

// A header, then the changes in the order given (newest first, as History::changes gives
// them): when (local time), node ("-" for a sysop's command), who, and what: added, deleted
// (with its ID, and when it was restored), imported (from which file), restored (the ID it put
// back), pruned (its ID, and its last answer and failed checks). A change of several boards is
// one line with their count and the change's ID ("imported 29 boards from bbslist.csv (change
// 5)"), unless every board is asked for; at most limit lines (0: every one). UTF-8; no control
// byte of a board, a name or a file name passes.
std::string writeHistoryTable(const std::vector<Change>& changes,
                              HistoryDetail detail = HistoryDetail::LinePerChange,
                              size_t limit = 0);

// A time (seconds since 1970) as the history shows it: "2025-01-01 12:00", local time.
std::string localTime(int64_t at);

}  // namespace razized
