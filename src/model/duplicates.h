// The duplicate rule: two boards are one when their addresses or their names match.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "boards/board_table.h"

namespace razized {

// The name as two names are compared: trimmed, lower case, without a leading "The " (or a
// trailing ", The", as lists sorted by name write it) or a trailing " BBS". Empty for an empty
// name.
std::string nameKey(std::string_view name);

// The board's address as two addresses are compared (addressKey of addressOf).
std::string boardAddressKey(const BoardRecord& board);

// The rule in words, for the help of the commands that apply it.
inline constexpr const char* DUPLICATE_RULE_TEXT =
    "the same address written in any form, such as \"host port\", \"host:port\" or "
    "\"telnet://host:port/\", with the host in any case; or the same name in any case, without "
    "a leading \"The \", a trailing \", The\" or a trailing \" BBS\"";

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
