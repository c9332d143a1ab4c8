// The board table: every board of the directory in memory, ten text fields each.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace razized {

inline constexpr int BOARD_SLOTS = 160;
// Slot 0 holds no board, so slots 1 to BOARD_CAPACITY can.
inline constexpr int BOARD_CAPACITY = BOARD_SLOTS - 1;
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

struct FieldSpec {
  const char* id;  // the field's name in the code
  int slotSize;    // bytes of its slot, terminating NUL included
  int loadMax;     // characters the original loader kept of its line
  int formMax;     // characters the add form takes
  int keepMax;     // characters kept of a line on load: the larger of the two
};

// Field 1 to 10.
const FieldSpec& fieldSpec(int field);

// One board: ten texts in file order (index 0 is field 1).
struct BoardRecord {
  std::array<std::string, FIELD_COUNT> fields;
  bool operator==(const BoardRecord&) const = default;
};

// Ten parallel column arrays of BOARD_SLOTS slots each.
struct BoardTable {
  char name[BOARD_SLOTS][40];
  char left2[BOARD_SLOTS][5];
  char left3[BOARD_SLOTS][29];
  char left4[BOARD_SLOTS][15];
  char right1[BOARD_SLOTS][30];
  char right2[BOARD_SLOTS][20];
  char right3[BOARD_SLOTS][30];
  char right4[BOARD_SLOTS][15];
  char note1[BOARD_SLOTS][45];
  char note2[BOARD_SLOTS][45];
};

extern BoardTable boardTable;
extern int16_t boardCount;

// Read access to a field of board index; any index outside 1..BOARD_CAPACITY reads as "".
const char* boardField(int index, int field);
// Any slot of the table, slot 0 included (0 <= index < BOARD_SLOTS), for code that checks the
// whole table; nullptr outside it.
char* tableSlot(int index, int field);
// Write access to a field's slot (fieldSpec(field).slotSize bytes), or nullptr outside the table.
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
