// The add-board form: ten inputs over BOARDADD; a board with a name is appended and saved.
#include "screens/add_form.h"

#include <cstring>

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "host/host.h"
#include "screens/list_page.h"
#include "screens/picker.h"
#include "term/ansi.h"

namespace razized {

namespace {

struct Input {
  int field;
  int16_t col;
  int16_t row;
  int16_t maxLength;
};

constexpr Input INPUTS[FIELD_COUNT] = {
    {FIELD_NAME, 19, 11, 25},   {FIELD_LEFT2, 19, 12, 2},   {FIELD_LEFT3, 19, 13, 15},
    {FIELD_LEFT4, 19, 14, 10},  {FIELD_RIGHT1, 55, 11, 15}, {FIELD_RIGHT2, 55, 12, 12},
    {FIELD_RIGHT3, 55, 13, 15}, {FIELD_RIGHT4, 55, 14, 10}, {FIELD_NOTE1, 19, 16, 40},
    {FIELD_NOTE2, 19, 17, 40},
};

void ask(const Input& input) {
  gotoXY(input.col, input.row);
  hostInputField(boardFieldSlot(boardCount, input.field), input.maxLength, FIELD_PLAIN);
}

}  // namespace

void addBoard() {
  hostPrint("\x07");
  wipeScreen();
  clearScreen();
  hostShowFile("BOARDADD", "");
  ++boardCount;
  hostPrint("\x06");
  ask(INPUTS[0]);
  if (std::strlen(boardField(boardCount, FIELD_NAME)) == 0) {
    --boardCount;
  } else {
    for (int i = 1; i < FIELD_COUNT; ++i) ask(INPUTS[i]);
    if (!saveListChange(boardAdded(boardRecordAt(boardCount))).landed()) showNotSavedNotice();
    // The save refreshed the table from the file, which other nodes may have shrunk.
    bringCursorIntoRange(pickIndex);
  }
  wipeScreen();
  redrawPage();
}

}  // namespace razized
