// Reading the door's bar and picker off a terminal's screen.
#include "screen_states.h"

#include "charset/charset.h"

namespace razized {

int selectedItem(const VtScreen& screen) {
  if (screen.rowText(MENU_ROW).find("C0NTiNU") == std::string::npos) return 0;
  for (int item = 1; item <= 4; ++item) {
    Cell cell = screen.cell(MENU_COLUMNS[item - 1], MENU_ROW);
    if (cell.bg == 1 && cell.fg == 15) return item;
  }
  return 0;
}

int highlightedRow(const VtScreen& screen) {
  // The highlight is light cyan from the name's first cell to the last cell of its fill, on one
  // of the list's rows.
  constexpr int LAST_CELL = 54 + 24 - 1;
  for (int row = 5; row <= 19; ++row) {
    if (screen.cell(3, row).fg == 11 && screen.cell(3, row).ch != U' ' &&
        screen.cell(LAST_CELL, row).fg == 11) {
      return row;
    }
  }
  return 0;
}

bool pickerOn(const VtScreen& screen, int item, int row) {
  return selectedItem(screen) == item && highlightedRow(screen) == row;
}

std::string cellsText(const VtScreen& screen, int col, int row, int width) {
  std::string text;
  for (int c = col; c < col + width && c <= screen.cols(); ++c) {
    char32_t ch = screen.cell(c, row).ch;
    appendUtf8(text, ch == 0 ? U' ' : ch);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace razized
