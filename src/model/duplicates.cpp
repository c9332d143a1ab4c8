// Address and name keys of the duplicate rule, and an index of the boards already there.
#include "model/duplicates.h"

#include "model/address.h"
#include "model/board_text.h"

namespace razized {

// Reduces a board to an address key and a name key and looks both up in two maps, so that
// different spellings of one board meet. add and find build their keys with the same functions,
// which is what makes the lookups agree; "The Copper Lantern BBS" and "Copper Lantern, The" both
// give "copper lantern".
std::string nameKey(std::string_view name) {
  std::string key = lowerAscii(trimSpaces(name));
  // "Copper Lantern, The", as guides sorted by name write it, is "The Copper Lantern".
  if (size_t comma = key.rfind(','); comma != std::string::npos) {
    std::string_view before = trimSpaces(std::string_view(key).substr(0, comma));
    if (trimSpaces(std::string_view(key).substr(comma + 1)) == "the" && !before.empty()) {
      key = std::string(before);
    }
  }
  constexpr std::string_view THE = "the ";
  constexpr std::string_view BBS = " bbs";
  if (key.size() > THE.size() && std::string_view(key).substr(0, THE.size()) == THE) {
    key.erase(0, THE.size());
  }
  if (key.size() > BBS.size() && std::string_view(key).substr(key.size() - BBS.size()) == BBS) {
    key.resize(key.size() - BBS.size());
  }
  return std::string(trimSpaces(key));
}

std::string boardAddressKey(const BoardRecord& board) {
  return addressKey(addressOf(board), fieldOf(board, FIELD_LEFT3));
}

void DuplicateIndex::add(const BoardRecord& board, int number) {
  std::string address = boardAddressKey(board);
  // emplace leaves an existing key alone, so a later board with the same address does not replace
  // the first one's number.
  if (!address.empty()) byAddress_.emplace(address, number);
  std::string name = nameKey(fieldOf(board, FIELD_NAME));
  if (!name.empty()) byName_.emplace(name, number);
}

std::optional<DuplicateMatch> DuplicateIndex::find(const BoardRecord& board) const {
  std::string address = boardAddressKey(board);
  // An address match returns at once, even when the name belongs to a different board in the
  // index.
  if (auto it = byAddress_.find(address); !address.empty() && it != byAddress_.end()) {
    return DuplicateMatch{it->second, SameBy::Address};
  }
  std::string name = nameKey(fieldOf(board, FIELD_NAME));
  if (auto it = byName_.find(name); !name.empty() && it != byName_.end()) {
    return DuplicateMatch{it->second, SameBy::Name};
  }
  return std::nullopt;
}

}  // namespace razized
