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
};

// Each input takes at most its field's form limit (fieldSpec).
constexpr Input INPUTS[FIELD_COUNT] = {
    {FIELD_NAME, 19, 11},   {FIELD_LEFT2, 19, 12},  {FIELD_LEFT3, 19, 13},  {FIELD_LEFT4, 19, 14},
    {FIELD_RIGHT1, 55, 11}, {FIELD_RIGHT2, 55, 12}, {FIELD_RIGHT3, 55, 13}, {FIELD_RIGHT4, 55, 14},
    {FIELD_NOTE1, 19, 16},  {FIELD_NOTE2, 19, 17},
};

void ask(const Input& input) {
  gotoXY(input.col, input.row);
  hostInputField(boardFieldSlot(boardCount, input.field),
                 static_cast<int16_t>(fieldSpec(input.field).formMax), FIELD_PLAIN);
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
    if (!saveBoardTable()) showNotSavedNotice();
    // The save refreshed the table from the file, which other nodes may have shrunk.
    bringCursorIntoRange();
  }
  wipeScreen();
  redrawPage();
}

}  // namespace razized
