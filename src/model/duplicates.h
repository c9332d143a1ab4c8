// The duplicate rule: two boards are one when their addresses or their names match.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "boards/board_table.h"

namespace razized {

// The name as two names are compared: trimmed, lower case, without a leading "The " or a
// trailing " BBS". Empty for an empty name.
std::string nameKey(std::string_view name);

// The board's address as two addresses are compared (addressKey of addressOf).
std::string boardAddressKey(const BoardRecord& board);

enum class SameBy { Address, Name };

struct DuplicateMatch {
  int number;  // the board it matches: 1-based, in the order boards were added to the index
  SameBy by;
};

// Boards by address and name key. An empty key matches nothing; the first board with a key
// keeps it.
class DuplicateIndex {
 public:
  void add(const BoardRecord& board, int number);
  // The board this one duplicates: by address first, then by name.
  std::optional<DuplicateMatch> find(const BoardRecord& board) const;

 private:
  std::map<std::string, int> byAddress_;
  std::map<std::string, int> byName_;
};

}  // namespace razized
