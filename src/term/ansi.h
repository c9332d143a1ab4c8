// Colour, cursor and clearing sequences sent to the caller's terminal.
#pragma once

#include <cstdint>

namespace razized {

// Foreground 0..15 in PC text colour order; any other value sends nothing.
void setForeground(int16_t index);
// Background 0..7 in PC text colour order; any other value sends nothing.
void setBackground(int16_t index);
// Moves the cursor to (col, row), both from 1.
void gotoXY(int16_t col, int16_t row);
// Black background, then erase the whole display. The cursor is not moved.
void clearScreen();

}  // namespace razized
