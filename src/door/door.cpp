// doorMain: the caller test, the opening, the menu bar every screen returns to, the credits.
#include "door/door.h"

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "screens/add_form.h"
#include "screens/list_page.h"
#include "screens/picker.h"
#include "term/ansi.h"
#include "term/keys.h"

namespace razized {

// The selected item counts from 1, so MENU is read at menuChoice - 1. The left and right keys keep
// it within 1 to 4, and whatever runPicker returns replaces it.
int16_t menuChoice = 1;

namespace {

struct MenuItem {
  const char* text;
  int16_t col;
};

constexpr int16_t MENU_ROW = 22;
constexpr MenuItem MENU[4] = {
    {"C0NTiNU\xEE", 5},
    {"iNF0 AB0UT B0ARD", 22},
    {"ADD B0ARD", 46},
    {"D\xEEL\xEET\xEE B0ARD", 64},
};

constexpr const char* ADD_CLOSED =
    "The sysop keeps this list: please ask the sysop to add your board.";

struct CreditFrame {
  int16_t colour;
  uint32_t ms;
};
constexpr CreditFrame CREDITS[5] = {{8, 100}, {7, 100}, {15, 300}, {7, 100}, {8, 100}};

// All four items are redrawn on each pass, which is what takes the highlight off the item selected
// before.
void drawMenuBar() {
  for (int16_t item = 1; item <= 4; ++item) {
    bool selected = item == menuChoice;
    setForeground(selected ? 15 : 7);
    setBackground(selected ? 1 : 0);
    gotoXY(MENU[item - 1].col, MENU_ROW);
    hostPrint(MENU[item - 1].text);
  }
}

void closeDoor() {
  wipeScreen();
  clearScreen();
  // The text is printed over itself at the same place in five colours, 700 ms in all: 100 + 100 +
  // 300 + 100 + 100.
  for (const CreditFrame& frame : CREDITS) {
    gotoXY(1, 1);
    setForeground(frame.colour);
    hostPrint("KAT4L0GiX by !QUiLLFOX!");
    hostDelay(frame.ms);
  }
  clearScreen();
  hostMenuFunction(20, "ON /Q");
}

// The list file exists but cannot be read: hand the host back its screen and stop.
void stopForListFile() {
  clearScreen();
  hostMenuFunction(20, "ON /Q");
  hostEndRun(RunEnd::ListUnreadable);
}

// Polls until a key matches a rule, then acts on it. Returns false when the run is to close.
bool menuStep() {
  for (;;) {
    int16_t key = readKey();
    if (key == '4' || key == KEY_LEFT) {
      if (menuChoice > 1) --menuChoice;
      return true;
    }
    if (key == '6' || key == KEY_RIGHT) {
      if (menuChoice < 4) ++menuChoice;
      return true;
    }
    // No key is tested here: with item 2 or 4 selected and at least one board, whatever readKey
    // returns opens the picker unless it was a move to the left or right. The moves must therefore
    // be tested first, or the caller could not pass over these items.
    if (menuChoice == 2 && boardCount > 0) {
      menuChoice = runPicker(PICK_INFO);
      return true;
    }
    if (menuChoice == 4 && boardCount > 0) {
      menuChoice = runPicker(PICK_DELETE);
      return true;
    }
    if (key == KEY_ENTER) {
      if (menuChoice == 3) {
        if (!hostMayAdd()) {
          showNotice(ADD_CLOSED);
        } else if (boardCount < ADD_LIMIT) {
          addBoard();
        } else {
          showListFullNotice();
        }
        return true;
      }
      // Only item 1 ends the loop in doorMain. Items 2 and 4 get this far only when there are no
      // boards, and then Enter just redraws the bar.
      return menuChoice != 1;
    }
  }
}

}  // namespace

void doorStartup() {
  hostInstallHandler(HANDLER_LOCAL_KEY, localKeyHook);
  if ((callerRecord().flags & CALLER_FLAG_DOOR) == 0) hostEndRun(RunEnd::FlagMissing);
  clearScreen();
}

int doorMain() {
  doorStartup();
  hostMenuFunction(20, "OFF /Q");
  clearScreen();
  hostShowFile("RAZIZED", "");
  if (!loadBoardTable(flashInRow)) stopForListFile();
  pickIndex = 1;
  menuChoice = 1;
  do {
    drawMenuBar();
  } while (menuStep());
  closeDoor();
  return 0;
}

void resetDoorState(ReplaceObserver* listObserver) {
  resetBoardTable();
  resetListFile(listObserver);
  resetKeyInput();
  resetPicker();
  listPage = 0;
  pickIndex = 1;
  menuChoice = 1;
}

RunEnd runDoor(Host& host, ReplaceObserver* listObserver) {
  // The reset comes before the host is bound, so it must not need one.
  resetDoorState(listObserver);
  // Declared outside the try, the binding lasts until the ended run's reason has been copied into
  // the return value.
  HostBinding binding(host);
  try {
    doorMain();
  } catch (const RunEnded& ended) {
    return ended.reason;
  }
  return RunEnd::Returned;
}

}  // namespace razized
