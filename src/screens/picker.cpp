// The board picker: moves a highlight over the page's rows, turns pages, opens or deletes.
#include "screens/picker.h"

#include "boards/board_table.h"
#include "screens/board_info.h"
#include "screens/delete_board.h"
#include "screens/list_page.h"
#include "term/keys.h"

namespace razized {

int16_t pickIndex = 1;

namespace {

bool isUp(int16_t key) {
  return key == '8' || key == KEY_UP;
}
bool isDown(int16_t key) {
  return key == '2' || key == KEY_DOWN;
}
bool isLeft(int16_t key) {
  return key == '4' || key == KEY_LEFT;
}
bool isRight(int16_t key) {
  return key == '6' || key == KEY_RIGHT;
}

// Returns true when the page turned, which closes the picker.
bool moveUp() {
  drawRowNormal(pickIndex);
  if (pickIndex > 1) --pickIndex;
  if (pickIndex <= BOARDS_PER_PAGE * listPage) {
    --listPage;
    redrawPage();
    return true;
  }
  drawRowHighlighted(pickIndex);
  return false;
}

bool moveDown() {
  drawRowNormal(pickIndex);
  if (pickIndex < boardCount) ++pickIndex;
  if (pickIndex > BOARDS_PER_PAGE * listPage + BOARDS_PER_PAGE) {
    ++listPage;
    redrawPage();
    return true;
  }
  drawRowHighlighted(pickIndex);
  return false;
}

}  // namespace

int16_t runPicker(PickMode mode) {
  // A cursor off the list, or off the page: the page turns to it, and the menu loop draws the
  // bar and reopens the picker, as after any page turn.
  if (bringCursorIntoRange(pickIndex)) {
    redrawPage();
    return mode;
  }
  drawRowHighlighted(pickIndex);
  for (;;) {
    int16_t key = readKey();
    if (isUp(key)) {
      if (moveUp()) return mode;
    } else if (isDown(key)) {
      if (moveDown()) return mode;
    } else if (isLeft(key)) {
      drawRowNormal(pickIndex);
      return mode == PICK_INFO ? 1 : 3;
    } else if (isRight(key) && mode == PICK_INFO) {
      drawRowNormal(pickIndex);
      return 3;
    } else if (key == KEY_ENTER) {
      if (mode == PICK_INFO) {
        drawRowNormal(pickIndex);
        showBoardInfo(pickIndex);
        return mode;
      }
      deleteBoard(pickIndex);
      return 1;
    }
  }
}

}  // namespace razized
