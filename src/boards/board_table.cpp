// The static board table and safe access to its slots.
#include "boards/board_table.h"

#include <cstring>

namespace razized {

BoardTable boardTable;
int16_t boardCount = 0;

namespace {

// slotSize, loadMax (what the list file was written for), formMax (what the add form takes).
// The address (left3) takes 28 characters: a host and its port, "bbs.example.org:2323", runs
// past 15, and an address cut short dials nothing.
constexpr FieldSpec FIELDS[FIELD_COUNT] = {
    {"name", 40, 25, 25, 25},   {"left2", 5, 2, 2, 2},      {"left3", 29, 15, 28, 28},
    {"left4", 15, 10, 10, 10},  {"right1", 30, 15, 15, 15}, {"right2", 20, 15, 12, 15},
    {"right3", 30, 12, 15, 15}, {"right4", 15, 10, 10, 10}, {"note1", 45, 40, 40, 40},
    {"note2", 45, 40, 40, 40},
};

}  // namespace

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

const FieldSpec& fieldSpec(int field) {
  return FIELDS[field - 1];
}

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
  if (slot == nullptr) return;
  size_t room = static_cast<size_t>(fieldSpec(field).slotSize) - 1;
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
    if (slot != nullptr) std::memset(slot, 0, static_cast<size_t>(fieldSpec(field).slotSize));
  }
}

void resetBoardTable() {
  std::memset(&boardTable, 0, sizeof boardTable);
  boardCount = 0;
}

}  // namespace razized
