// Colour, cursor and clearing sequences, each sent through hostPrint.
#include "term/ansi.h"

#include <cstdio>

#include "host/host.h"

namespace razized {

namespace {

// PC text colours 0..15; 0..7 reset every attribute first, 8..15 only add bright.
constexpr const char* FOREGROUND[16] = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};

constexpr const char* BACKGROUND[8] = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m",
};

}  // namespace

void setForeground(int16_t index) {
  if (index >= 0 && index < 16) hostPrint(FOREGROUND[index]);
}

void setBackground(int16_t index) {
  if (index >= 0 && index < 8) hostPrint(BACKGROUND[index]);
}

void gotoXY(int16_t col, int16_t row) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, col);
  hostPrint("%s", buffer);
}

void clearScreen() {
  hostPrint("\x1b[40m\x1b[2J");
}

}  // namespace razized
