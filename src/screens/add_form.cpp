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

// The caller types field of the new board at its place, up to the form's limit.
void ask(int field) {
  const FieldInfo& info = fieldInfo(field);
  gotoXY(info.col, info.row);
  hostInputField(boardFieldSlot(boardCount, field), static_cast<int16_t>(info.formLimit),
                 FIELD_PLAIN);
}

}  // namespace

void addBoard() {
  hostPrint("\x07");
  wipeScreen();
  clearScreen();
  hostShowFile("BOARDADD", "");
  ++boardCount;
  hostPrint("\x06");
  ask(FIELD_NAME);
  if (std::strlen(boardField(boardCount, FIELD_NAME)) == 0) {
    --boardCount;
  } else {
    for (int field = FIELD_NAME + 1; field <= FIELD_COUNT; ++field) ask(field);
    if (!saveListChange(boardAdded(boardRecordAt(boardCount))).landed()) showNotSavedNotice();
    // The save refreshed the table from the file, which other nodes may have shrunk.
    bringCursorIntoRange(pickIndex);
  }
  wipeScreen();
  redrawPage();
}

}  // namespace razized
