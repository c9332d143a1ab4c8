// The board info screen: the ten fields fade in over BOARDVWR, then the page returns.
#include "screens/board_info.h"

#include <string>
#include <type_traits>

#include "boards/board_table.h"
#include "host/host.h"
#include "screens/list_page.h"
#include "term/ansi.h"

namespace razized {

namespace {

// The line of what the checks say: in the box's free row below the notes, at their column, in
// one colour and at once, so the screen keeps its four seconds.
constexpr int16_t CHECK_LINE_COL = fieldInfo(FIELD_NOTE2).col;
constexpr int16_t CHECK_LINE_ROW = fieldInfo(FIELD_NOTE2).row + 1;
constexpr int16_t CHECK_LINE_COLOUR = 3;
// The offer of a call: on the free row below the box, at the fields' column, once the fields
// are in.
constexpr int16_t CALL_LINE_COL = fieldInfo(FIELD_NOTE2).col;
constexpr int16_t CALL_LINE_ROW = 21;
constexpr int16_t CALL_LINE_COLOUR = 11;

static_assert(std::is_same_v<decltype(BoardRecord::fields), HostBoardFields>);

}  // namespace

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
  // Asked before the screen is drawn, so that the fields' fade never waits for the answer.
  std::string checkLine = hostCheckLine(boardRecordAt(index).fields);
  clearScreen();
  hostShowFile("BOARDVWR", "");
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    fadeInField(boardField(index, field), fieldInfo(field).col, fieldInfo(field).row);
  }
  if (!checkLine.empty()) {
    gotoXY(CHECK_LINE_COL, CHECK_LINE_ROW);
    setForeground(CHECK_LINE_COLOUR);
    printBoardText(checkLine.c_str());
  }
  std::string callOffer = hostCallOffer(boardRecordAt(index).fields);
  if (!callOffer.empty()) {
    gotoXY(CALL_LINE_COL, CALL_LINE_ROW);
    setForeground(CALL_LINE_COLOUR);
    printBoardText(callOffer.c_str());
  }
  hostPrint("\t");
  wipeScreen();
  redrawPage();
}

}  // namespace razized
