// The list page: fifteen boards a page on rows 5 to 19, its row styles and the wipe.
#pragma once

#include <cstdint>

namespace razized {

inline constexpr int BOARDS_PER_PAGE = 15;
inline constexpr int FIRST_LIST_ROW = 5;

extern int16_t listPage;

// Screen row of board index i on the current page.
int16_t boardRow(int16_t index);
void drawRowNormal(int16_t index);
void drawRowHighlighted(int16_t index);
void flashInRow(int32_t index);
void redrawPage();
void wipeScreen();

}  // namespace razized
