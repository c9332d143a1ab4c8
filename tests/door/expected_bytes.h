// The bytes the door is expected to send, spelled out for comparisons in the door tests.
#pragma once

#include <string>

#include "screen_states.h"

namespace razized::expected {

// The PC text colours in their order, as SGR sequences: 0 to 7 reset every attribute first,
// 8 to 15 only add bright; the backgrounds 0 to 7.
inline constexpr const char* FOREGROUNDS[16] = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};
inline constexpr const char* BACKGROUNDS[8] = {"\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
                                               "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m"};

inline std::string fg(int index) {
  return FOREGROUNDS[index];
}

inline std::string bg(int index) {
  return BACKGROUNDS[index];
}

inline std::string at(int col, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

inline const std::string CLEAR = "\x1b[40m\x1b[2J";
inline const std::string CLEAR_EOL = "\x1b[K";

inline std::string dots(size_t n) {
  return std::string(n, '\xFA');
}
inline std::string spaces(size_t n) {
  return std::string(n, ' ');
}

// The menu bar with one item selected.
inline std::string menuBar(int selected) {
  static const char* const texts[4] = {"C0NTiNU\xEE", "iNF0 AB0UT B0ARD", "ADD B0ARD",
                                       "D\xEEL\xEET\xEE B0ARD"};
  std::string out;
  for (int i = 1; i <= 4; ++i) {
    out += fg(i == selected ? 15 : 7) + bg(i == selected ? 1 : 0) +
           at(MENU_COLUMNS[i - 1], MENU_ROW) + texts[i - 1];
  }
  return out;
}

}  // namespace razized::expected
