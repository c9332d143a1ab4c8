// Address and name keys of the duplicate rule, and an index of the boards already there.
#include "lists/duplicates.h"

#include "lists/address.h"
#include "lists/board_fields.h"
#include "lists/board_text.h"

namespace razized {

std::string nameKey(std::string_view name) {
  std::string key = lowerAscii(trimSpaces(name));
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

void DuplicateIndex::add(const BoardRecord& board, int number) {
  std::string address = addressKey(fieldOf(board, FIELD_LEFT3));
  if (!address.empty()) byAddress_.emplace(address, number);
  std::string name = nameKey(fieldOf(board, FIELD_NAME));
  if (!name.empty()) byName_.emplace(name, number);
}

std::optional<DuplicateMatch> DuplicateIndex::find(const BoardRecord& board) const {
  std::string address = addressKey(fieldOf(board, FIELD_LEFT3));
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
