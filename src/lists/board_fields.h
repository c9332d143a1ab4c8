// The ten fields of a board as the list formats name them: their JSON keys (the labels people
// read are the board table's).
#pragma once

#include <string_view>

#include "boards/board_table.h"

namespace razized {

struct FieldName {
  int field;        // 1 to 10, as in the list file
  const char* key;  // the JSON key
};

// In file order.
inline constexpr FieldName FIELD_NAMES[FIELD_COUNT] = {
    {FIELD_NAME, "name"},       {FIELD_LEFT2, "nodes"},     {FIELD_LEFT3, "address"},
    {FIELD_LEFT4, "speed"},     {FIELD_RIGHT1, "software"}, {FIELD_RIGHT2, "sysop"},
    {FIELD_RIGHT3, "location"}, {FIELD_RIGHT4, "hours"},    {FIELD_NOTE1, "note1"},
    {FIELD_NOTE2, "note2"},
};

inline const FieldName& fieldName(int field) {
  return FIELD_NAMES[field - 1];
}

// A field's text in a record (field 1 to 10).
inline const std::string& fieldOf(const BoardRecord& board, int field) {
  return board.fields[static_cast<size_t>(field - 1)];
}
inline std::string& fieldOf(BoardRecord& board, int field) {
  return board.fields[static_cast<size_t>(field - 1)];
}

// True when all ten fields are empty: the placeholder the door creates in a new list file.
inline bool isBlankBoard(const BoardRecord& board) {
  for (const std::string& text : board.fields) {
    if (!text.empty()) return false;
  }
  return true;
}

}  // namespace razized
