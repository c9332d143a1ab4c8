// What a caller's terminal shows of the door, read from its screen: the menu bar's selected item
// and the picker's highlight; and the keys a caller sends. The end-to-end steps wait for these.
#pragma once

#include <string>

#include "vt_screen.h"

namespace razized {

inline const std::string RIGHT = "\x1b[C";
inline const std::string LEFT = "\x1b[D";
inline const std::string UP = "\x1b[A";
inline const std::string DOWN = "\x1b[B";
inline const std::string ENTER = "\r";

inline constexpr int MENU_ROW = 22;
inline constexpr int MENU_COLUMNS[4] = {5, 22, 46, 64};

// The menu item drawn selected (white on blue), or 0 while the bar is not on the screen.
int selectedItem(const VtScreen& screen);
// The list row the picker has drawn highlighted, the whole row, or 0.
int highlightedRow(const VtScreen& screen);
// The picker of this menu item (2 or 4) open with its highlight on row.
bool pickerOn(const VtScreen& screen, int item, int row);
// Text of width cells from (col, row), trailing blanks dropped.
std::string cellsText(const VtScreen& screen, int col, int row, int width);

}  // namespace razized
