// The board table: every board of the directory in memory, ten text fields each.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace razized {

inline constexpr int BOARD_SLOTS = 160;
// Slot 0 holds no board, so slots 1 to BOARD_CAPACITY can.
inline constexpr int BOARD_CAPACITY = BOARD_SLOTS - 1;
// The most boards the sysop's commands fill the list to: the load writes the slot after the last
// board too, so a file of more boards than this overflows the table of a reader that keeps that
// spare slot.
inline constexpr int LIST_CAPACITY = BOARD_CAPACITY - 1;
inline constexpr int FIELD_COUNT = 10;

// The ten fields, in file order, numbered from 1.
enum BoardField : int {
  FIELD_NAME = 1,
  FIELD_LEFT2,
  FIELD_LEFT3,
  FIELD_LEFT4,
  FIELD_RIGHT1,
  FIELD_RIGHT2,
  FIELD_RIGHT3,
  FIELD_RIGHT4,
  FIELD_NOTE1,
  FIELD_NOTE2,
};

// What the door knows of one field.
struct FieldInfo {
  int slotSize;      // bytes of its slot in the table, terminating NUL included
  int lineLimit;     // characters of its line the list file is laid out for
  int formLimit;     // characters the add form takes
  int16_t col, row;  // its place on the add form and on the info screen
  // What the built-in screens and the list's exports call it; the built-in info and add screens
  // shorten the location's to "Where", so that a full address ends clear of it.
  const char* label;
  // What the list's JSON and the sysop's commands call it: a key of one lower-case word.
  const char* key;
  // Characters kept of a line on load: the larger limit, so that what the add form took (or a
  // line of the list's own width) comes back whole.
  constexpr int keepLimit() const { return lineLimit > formLimit ? lineLimit : formLimit; }
};

// The ten fields in file order: FIELDS[field - 1] is field 1 to 10. The address (left3) takes 28
// characters: a host and its port, "bbs.example.org:2323", runs past 15, and an address cut short
// dials nothing.
inline constexpr FieldInfo FIELDS[FIELD_COUNT] = {
    {40, 25, 25, 19, 11, "Board name", "name"},      {5, 2, 2, 19, 12, "Nodes", "nodes"},
    {29, 15, 28, 19, 13, "Phone/telnet", "address"}, {15, 10, 10, 19, 14, "Speed", "speed"},
    {30, 15, 15, 55, 11, "Software", "software"},    {20, 15, 12, 55, 12, "Sysop", "sysop"},
    {30, 12, 15, 55, 13, "Location", "location"},    {15, 10, 10, 55, 14, "Hours", "hours"},
    {45, 40, 40, 19, 16, "Notes", "note1"},          {45, 40, 40, 19, 17, "Notes", "note2"},
};

// Every text a field keeps, from the file or the form, fits its slot with its NUL.
constexpr bool everyLimitFits() {
  for (const FieldInfo& info : FIELDS) {
    if (info.keepLimit() >= info.slotSize) return false;
  }
  return true;
}
static_assert(everyLimitFits());

// A field number outside 1 to 10 was asked for: a fault of the program.
[[noreturn]] void noSuchField(int field);

// Field 1 to 10.
constexpr const FieldInfo& fieldInfo(int field) {
  if (field < 1 || field > FIELD_COUNT) noSuchField(field);
  return FIELDS[field - 1];
}

// One board: ten texts in file order (index 0 is field 1).
struct BoardRecord {
  std::array<std::string, FIELD_COUNT> fields;
  bool operator==(const BoardRecord&) const = default;
};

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

// Ten parallel column arrays of BOARD_SLOTS slots each.
struct BoardTable {
  char name[BOARD_SLOTS][fieldInfo(FIELD_NAME).slotSize];
  char left2[BOARD_SLOTS][fieldInfo(FIELD_LEFT2).slotSize];
  char left3[BOARD_SLOTS][fieldInfo(FIELD_LEFT3).slotSize];
  char left4[BOARD_SLOTS][fieldInfo(FIELD_LEFT4).slotSize];
  char right1[BOARD_SLOTS][fieldInfo(FIELD_RIGHT1).slotSize];
  char right2[BOARD_SLOTS][fieldInfo(FIELD_RIGHT2).slotSize];
  char right3[BOARD_SLOTS][fieldInfo(FIELD_RIGHT3).slotSize];
  char right4[BOARD_SLOTS][fieldInfo(FIELD_RIGHT4).slotSize];
  char note1[BOARD_SLOTS][fieldInfo(FIELD_NOTE1).slotSize];
  char note2[BOARD_SLOTS][fieldInfo(FIELD_NOTE2).slotSize];
};

// The largest slot of any field, in bytes.
constexpr int largestSlot() {
  int largest = 0;
  for (const FieldInfo& info : FIELDS) largest = info.slotSize > largest ? info.slotSize : largest;
  return largest;
}

extern BoardTable boardTable;
extern int16_t boardCount;

// Read access to a field of board index; any index outside 1..BOARD_CAPACITY reads as "".
const char* boardField(int index, int field);
// Any slot of the table, slot 0 included (0 <= index < BOARD_SLOTS), for code that checks the
// whole table; nullptr outside it.
char* tableSlot(int index, int field);
// Write access to a field's slot (fieldInfo(field).slotSize bytes), or nullptr outside the table.
char* boardFieldSlot(int index, int field);
// Stores text into a field's slot, cut to what the slot holds.
void setBoardField(int index, int field, const std::string& text);
// Board index as a record, and a record into slot index.
BoardRecord boardRecordAt(int index);
void storeBoardRecord(int index, const BoardRecord& record);
// Empties all ten fields of one slot.
void clearBoardSlot(int index);
// Empties the whole table and sets boardCount to 0.
void resetBoardTable();

}  // namespace razized
