// The static board table and safe access to its slots.
#include "boards/board_table.h"

#include <cstring>
#include <string>

#include "fatal/fatal.h"

namespace razized {

// Holds the program's one board table and its count, and moves text in and out by board index and
// field number. Reading, storing and clearing go through boardFieldSlot, which answers nullptr for
// a bad index or field, so such a read gives an empty text and such a write does nothing. Storing
// or clearing a slot leaves boardCount alone; only the reset sets it here.
void noSuchField(int field) {
  fatal("field " + std::to_string(field) + " asked for: the fields are 1 to " +
        std::to_string(FIELD_COUNT));
}

BoardTable boardTable;
int16_t boardCount = 0;

char* tableSlot(int index, int field) {
  if (index < 0 || index >= BOARD_SLOTS) return nullptr;
  switch (field) {
    case FIELD_NAME:
      return boardTable.name[index];
    case FIELD_LEFT2:
      return boardTable.left2[index];
    case FIELD_LEFT3:
      return boardTable.left3[index];
    case FIELD_LEFT4:
      return boardTable.left4[index];
    case FIELD_RIGHT1:
      return boardTable.right1[index];
    case FIELD_RIGHT2:
      return boardTable.right2[index];
    case FIELD_RIGHT3:
      return boardTable.right3[index];
    case FIELD_RIGHT4:
      return boardTable.right4[index];
    case FIELD_NOTE1:
      return boardTable.note1[index];
    case FIELD_NOTE2:
      return boardTable.note2[index];
    default:
      return nullptr;
  }
}

// Narrower than tableSlot, which also gives slot 0: here index 0 gets nullptr and 159 is the last
// that gets a slot.
char* boardFieldSlot(int index, int field) {
  if (index < 1 || index > BOARD_CAPACITY) return nullptr;
  return tableSlot(index, field);
}

const char* boardField(int index, int field) {
  const char* slot = boardFieldSlot(index, field);
  return slot != nullptr ? slot : "";
}

void setBoardField(int index, int field, const std::string& text) {
  char* slot = boardFieldSlot(index, field);
  // Has to come before fieldInfo, which does not return for a field number outside 1 to 10.
  if (slot == nullptr) return;
  // Keeps a byte for the NUL: the nodes slot has 5 bytes, so "123456" is stored as "1234".
  size_t room = static_cast<size_t>(fieldInfo(field).slotSize) - 1;
  size_t length = text.size() < room ? text.size() : room;
  std::memcpy(slot, text.data(), length);
  slot[length] = '\0';
}

BoardRecord boardRecordAt(int index) {
  BoardRecord record;
  for (int field = 1; field <= FIELD_COUNT; ++field)
    record.fields[field - 1] = boardField(index, field);
  return record;
}

void storeBoardRecord(int index, const BoardRecord& record) {
  for (int field = 1; field <= FIELD_COUNT; ++field)
    setBoardField(index, field, record.fields[field - 1]);
}

void clearBoardSlot(int index) {
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    char* slot = boardFieldSlot(index, field);
    if (slot != nullptr) std::memset(slot, 0, static_cast<size_t>(fieldInfo(field).slotSize));
  }
}

void resetBoardTable() {
  std::memset(&boardTable, 0, sizeof boardTable);
  boardCount = 0;
}

}  // namespace razized
