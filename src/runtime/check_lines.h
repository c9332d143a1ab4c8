// What the history's checks say of a board, in a few words for the door's info screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "boards/board_table.h"
#include "history/board_state.h"
#include "host/host.h"

namespace razized {

class History;

// The board's whole lines as the list file in directory holds them; the door's own fields when
// the file no longer holds the board (another node changed it meanwhile).
BoardRecord wholeLinesOf(const std::string& directory, const BoardRecord& board);

// The words for a board's checks at time now (seconds since 1970): "answered today", "answered
// 1 day ago", "answered 3 days ago" after an answer; "no answer at the last check", "no answer
// for 1 day", "no answer for 12 days" (since the last answer, or the first failed check of a
// board that never answered) after a failure; empty for a board never checked, or never
// checkable. Days are calendar days in the local time zone.
std::string checkLineText(const CheckSummary& summary, int64_t now);

// The lines for the boards of the list in one directory, from the history beside it, opened
// for reading when first needed. The door's boards hold their fields cut to what it shows; the
// history knows a board by its whole lines, found in the list file.
class CheckLines {
 public:
  CheckLines(std::string directory, std::function<int64_t()> now);
  ~CheckLines();
  CheckLines(const CheckLines&) = delete;
  CheckLines& operator=(const CheckLines&) = delete;

  // The line for this board; empty, with error set, when the history cannot be read.
  std::string lineFor(const HostBoardFields& board, std::string& error);

 private:
  std::string directory_;
  std::function<int64_t()> now_;
  std::unique_ptr<History> history_;
};

}  // namespace razized
