// The ten fields of a board as the list formats name them: JSON keys and the labels people read.
#pragma once

#include <string_view>

#include "boards/board_table.h"

namespace razized {

struct FieldName {
  int field;          // 1 to 10, as in the list file
  const char* key;    // the JSON key
  const char* label;  // the label of the info screen, used by the text, HTML and comment forms
};

// In file order; the labels are those of the built-in BOARDVWR screen, but for the location's,
// which the screen shortens to "Where" to leave room for a long address before it.
inline constexpr FieldName FIELD_NAMES[FIELD_COUNT] = {
    {FIELD_NAME, "name", "Board name"},       {FIELD_LEFT2, "nodes", "Nodes"},
    {FIELD_LEFT3, "address", "Phone/telnet"}, {FIELD_LEFT4, "speed", "Speed"},
    {FIELD_RIGHT1, "software", "Software"},   {FIELD_RIGHT2, "sysop", "Sysop"},
    {FIELD_RIGHT3, "location", "Location"},   {FIELD_RIGHT4, "hours", "Hours"},
    {FIELD_NOTE1, "note1", "Notes"},          {FIELD_NOTE2, "note2", "Notes"},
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
