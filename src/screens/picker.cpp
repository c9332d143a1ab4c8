// The board picker: moves a highlight over the page's rows, turns pages, opens or deletes.
#include "screens/picker.h"

#include "boards/board_table.h"
#include "host/host.h"
#include "screens/board_info.h"
#include "screens/delete_board.h"
#include "screens/list_page.h"
#include "term/ansi.h"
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

// The keys the picker acts on in a mode.
bool isPickerKey(int16_t key, PickMode mode) {
  return isUp(key) || isDown(key) || isLeft(key) || (isRight(key) && mode == PICK_INFO) ||
         key == KEY_ENTER;
}

constexpr const char* NOT_THE_CALLERS =
    "Only the sysop or the caller who added this board can delete it.";
constexpr const char* SYSOP_ONLY = "Only the sysop deletes boards from this list.";

// Type-to-find: what the caller has typed of a board's name, kept while the picker closes and
// opens again for a page turn, and when the last key came.
constexpr int FIND_LONGEST = fieldInfo(FIELD_NAME).formLimit;
char findTyped[FIND_LONGEST + 1] = {};
int findLength = 0;
uint64_t findKeyAt = 0;

// Letters and digits find; 2, 4, 6 and 8 stay the cursor keys they are.
bool isFindKey(int16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) return true;
  return key >= '0' && key <= '9' && !isUp(key) && !isDown(key) && !isLeft(key) && !isRight(key);
}

bool isBackspace(int16_t key) {
  return key == 0x08 || key == 0x7F;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool nameStartsWithTyped(int16_t index) {
  const char* name = boardField(index, FIELD_NAME);
  for (int i = 0; i < findLength; ++i) {
    if (name[i] == '\0' || upper(name[i]) != upper(findTyped[i])) return false;
  }
  return true;
}

// The first board from the cursor on, wrapping, whose name starts with what was typed; 0: none.
int16_t boardStartingWithTyped() {
  for (int16_t n = 0; n < boardCount; ++n) {
    auto index = static_cast<int16_t>((pickIndex - 1 + n) % boardCount + 1);
    if (nameStartsWithTyped(index)) return index;
  }
  return 0;
}

void showTyped() {
  gotoXY(1, NOTICE_ROW);
  setForeground(7);
  hostClearToEol();
  hostPrint("Find: ");
  printBoardText(findTyped);
}

void forgetTyped() {
  if (findLength == 0) return;
  findLength = 0;
  findTyped[0] = '\0';
  gotoXY(1, NOTICE_ROW);
  hostClearToEol();
}

void forgetTypedWhenDue() {
  if (findLength > 0 && hostClockMillis() - findKeyAt >= FIND_FORGET_MS) forgetTyped();
}

// A letter, digit or Backspace typed to find a board. Returns true when the page turned to the
// board found, which closes the picker as any page turn does.
bool typeToFind(int16_t key) {
  findKeyAt = hostClockMillis();
  if (isBackspace(key)) {
    findTyped[--findLength] = '\0';
    if (findLength > 0) {
      showTyped();
    } else {
      gotoXY(1, NOTICE_ROW);
      hostClearToEol();
    }
    return false;
  }
  int16_t found = 0;
  if (findLength < FIND_LONGEST) {
    findTyped[findLength++] = static_cast<char>(key);
    findTyped[findLength] = '\0';
    found = boardStartingWithTyped();
    if (found == 0) findTyped[--findLength] = '\0';
  }
  if (found == 0) {
    hostPrint("\x07");
    return false;
  }
  showTyped();
  if (found == pickIndex) return false;
  drawRowNormal(pickIndex);
  pickIndex = found;
  if (bringCursorIntoRange(pickIndex)) {
    redrawPage();
    return true;
  }
  drawRowHighlighted(pickIndex);
  return false;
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

void resetPicker() {
  findLength = 0;
  findTyped[0] = '\0';
  findKeyAt = 0;
}

int16_t runPicker(PickMode mode) {
  // A cursor off the list, or off the page: the page turns to it, and the menu loop draws the
  // bar and reopens the picker, as after any page turn.
  if (bringCursorIntoRange(pickIndex)) {
    redrawPage();
    return mode;
  }
  drawRowHighlighted(pickIndex);
  bool finding = hostFindByTyping();
  if (finding) {
    forgetTypedWhenDue();
    if (findLength > 0) showTyped();
  }
  for (;;) {
    int16_t key = readKey();
    if (finding) {
      if (key == 0) forgetTypedWhenDue();
      if (isFindKey(key) || (isBackspace(key) && findLength > 0)) {
        if (typeToFind(key)) return mode;
        continue;
      }
      if (isPickerKey(key, mode)) forgetTyped();
    }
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
      DeleteRight right = hostMayDelete(boardRecordAt(pickIndex).fields);
      if (right != DeleteRight::Allowed) {
        // The list stays as it is, and so does the picker.
        showNotice(right == DeleteRight::SysopOnly ? SYSOP_ONLY : NOT_THE_CALLERS);
        continue;
      }
      deleteBoard(pickIndex);
      return 1;
    }
  }
}

}  // namespace razized
