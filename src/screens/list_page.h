// The list page: fifteen boards a page on rows 5 to 19, its row styles and the wipe.
#pragma once

#include <cstdint>

namespace razized {

inline constexpr int BOARDS_PER_PAGE = 15;
inline constexpr int FIRST_LIST_ROW = 5;
// The row below the screens' footer line where the door's notices stand.
inline constexpr int16_t NOTICE_ROW = 24;

extern int16_t listPage;

// Prints one field of a board as text. A byte below 0x20 or 0x7F would be a command to the
// caller's terminal (an escape sequence, a clear screen, a title), so it goes out as '?';
// 0xFF, CP437's no-break space, goes out as a plain space; every other byte goes out as
// stored. The table and the file keep the bytes as they are.
void printBoardText(const char* text);
// Screen row of board index i on the current page.
int16_t boardRow(int16_t index);
void drawRowNormal(int16_t index);
void drawRowHighlighted(int16_t index);
void flashInRow(int32_t index);
void redrawPage();
void wipeScreen();
// Puts cursor back on a board, the last one when it lies beyond the list (a save refreshes the
// table from the file, which other nodes may have shrunk; after the only board was deleted it
// is 0), and listPage on the page that holds it. True when listPage changed: the page is then
// to be redrawn. With no boards, listPage is 0.
bool bringCursorIntoRange(int16_t& cursor);
// One line for the caller on row 24, plain grey like the host's own notices, for two seconds;
// then the line is cleared.
void showNotice(const char* text);
// Tells the caller that a change did not reach the list file, as a notice.
void showNotSavedNotice();
// Tells the caller, as that notice does, that the add form does not open: the list holds
// ADD_LIMIT boards or more.
void showListFullNotice();

}  // namespace razized
