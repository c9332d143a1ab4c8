// The board info screen: the ten fields fade in over BOARDVWR, then the page returns.
#include "screens/board_info.h"

#include "boards/board_table.h"
#include "host/host.h"
#include "screens/list_page.h"
#include "term/ansi.h"

namespace razized {

void fadeInField(const char* text, int16_t col, int16_t row) {
  constexpr int16_t STEPS[4] = {8, 7, 15, 11};
  for (int16_t colour : STEPS) {
    gotoXY(col, row);
    setForeground(colour);
    printBoardText(text);
    hostDelay(100);
  }
}

void showBoardInfo(int16_t index) {
  if (boardField(index, FIELD_NAME)[0] == '\0') return;
  clearScreen();
  hostShowFile("BOARDVWR", "");
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    fadeInField(boardField(index, field), fieldInfo(field).col, fieldInfo(field).row);
  }
  hostPrint("\t");
  wipeScreen();
  redrawPage();
}

}  // namespace razized
