// The list page: row geometry, the plain, normal and highlighted row styles, and the wipe.
#include "screens/list_page.h"

#include <cstring>

#include "boards/board_table.h"
#include "host/host.h"
#include "term/ansi.h"

namespace razized {

int16_t listPage = 0;

namespace {

struct Column {
  int field;
  int16_t col;
  int width;
};

constexpr Column COLUMNS[3] = {{FIELD_NAME, 3, 25}, {FIELD_RIGHT3, 31, 20}, {FIELD_RIGHT1, 54, 24}};

constexpr const char* DOT = "\xFA";

bool drivesTheTerminal(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// CP437's no-break space. A BBS that passes the door's output on from standard I/O takes it
// for the start of a command of its own and swallows it with the byte after it.
constexpr unsigned char NO_BREAK_SPACE = 0xFF;

char shownAs(char c) {
  if (drivesTheTerminal(c)) return '?';
  if (static_cast<unsigned char>(c) == NO_BREAK_SPACE) return ' ';
  return c;
}

// Prints width - length fill characters; nothing when the value already fills the width.
void fill(const char* text, int width, const char* filler) {
  for (int n = static_cast<int>(std::strlen(text)); n < width; ++n) hostPrint(filler);
}

// The three columns of a row, as the flash-in and the redraw print them: no fill, no background.
void printPlainColumns(int16_t index) {
  int16_t row = boardRow(index);
  for (const Column& column : COLUMNS) {
    gotoXY(column.col, row);
    printBoardText(boardField(index, column.field));
  }
}

// A row style: the text's colour, and the fill after each column. A fill of a colour of its own
// sets it after the text, and the text's colour again before the next column and at the end.
struct RowStyle {
  int16_t text;
  int16_t fill;  // NO_FILL_COLOUR: the fill keeps the text's colour
  const char* filler;
};

constexpr int16_t NO_FILL_COLOUR = -1;
constexpr RowStyle NORMAL_ROW = {3, 8, DOT};
constexpr RowStyle HIGHLIGHTED_ROW = {11, NO_FILL_COLOUR, " "};

void drawRow(int16_t index, const RowStyle& style) {
  bool fillColoured = style.fill != NO_FILL_COLOUR;
  int16_t row = boardRow(index);
  setForeground(style.text);
  setBackground(0);
  for (const Column& column : COLUMNS) {
    const char* text = boardField(index, column.field);
    if (fillColoured && column.col != COLUMNS[0].col) setForeground(style.text);
    gotoXY(column.col, row);
    printBoardText(text);
    if (fillColoured) setForeground(style.fill);
    fill(text, column.width, style.filler);
  }
  if (fillColoured) setForeground(style.text);
}

}  // namespace

bool bringCursorIntoRange(int16_t& cursor) {
  if (cursor > boardCount) cursor = boardCount;
  if (cursor < 1 && boardCount > 0) cursor = 1;
  int16_t page = cursor > 0 ? static_cast<int16_t>((cursor - 1) / BOARDS_PER_PAGE) : 0;
  if (page == listPage) return false;
  listPage = page;
  return true;
}

void printBoardText(const char* text) {
  char shown[largestSlot()];  // room for any field's slot: one print per field
  do {
    size_t length = 0;
    for (; *text != '\0' && length < sizeof shown - 1; ++text) {
      shown[length++] = shownAs(*text);
    }
    shown[length] = '\0';
    hostPrint("%s", shown);
  } while (*text != '\0');
}

int16_t boardRow(int16_t index) {
  return static_cast<int16_t>(index + 4 - BOARDS_PER_PAGE * listPage);
}

void drawRowNormal(int16_t index) {
  drawRow(index, NORMAL_ROW);
}

void drawRowHighlighted(int16_t index) {
  drawRow(index, HIGHLIGHTED_ROW);
}

void flashInRow(int32_t index) {
  if (index > BOARDS_PER_PAGE || boardField(index, FIELD_NAME)[0] == '\0') return;
  constexpr int16_t PASSES[4] = {8, 7, 11, 3};
  for (int16_t colour : PASSES) {
    hostDelay(50);
    setForeground(colour);
    printPlainColumns(static_cast<int16_t>(index));
  }
}

void redrawPage() {
  clearScreen();
  hostShowFile("RAZIZED", "");
  int first = BOARDS_PER_PAGE * listPage + 1;
  for (int i = first; i < first + BOARDS_PER_PAGE; ++i) {
    if (boardField(i, FIELD_NAME)[0] == '\0') continue;
    setForeground(3);
    printPlainColumns(static_cast<int16_t>(i));
  }
}

void wipeScreen() {
  for (int16_t k = 1; k <= 23; ++k) {
    gotoXY(1, static_cast<int16_t>(24 - k));
    hostClearToEol();
    hostDelay(50);
  }
}

void showNotice(const char* text) {
  gotoXY(1, NOTICE_ROW);
  setForeground(7);
  hostPrint("%s", text);
  hostDelay(2000);
  gotoXY(1, NOTICE_ROW);
  hostClearToEol();
}

void showNotSavedNotice() {
  showNotice("Not saved: the list could not be written. Please tell the sysop.");
}

void showListFullNotice() {
  showNotice("The list is full.");
}

}  // namespace razized
