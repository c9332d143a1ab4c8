// The key the history knows a board by: its address and its name, normalised as the duplicate
// rule compares them.
#pragma once

#include <string>

#include "boards/board_table.h"

namespace razized {

// Checks are kept under this key, and "added when, by whom" is looked up by it. Edits that do
// not change where a board is or what it is called (its notes, hours, sysop) keep its checks;
// a new address or a new name makes it a board the history has not checked yet.
struct BoardKey {
  std::string address;  // boardAddressKey: kind, host in lower case, port unless the kind's own
  std::string name;     // nameKey of the name line: lower case, no leading "The ", no " BBS"
  bool operator==(const BoardKey&) const = default;
};

// The key of a board given by its whole lines, as the list file holds them.
BoardKey boardKeyOf(const BoardRecord& board);

}  // namespace razized
