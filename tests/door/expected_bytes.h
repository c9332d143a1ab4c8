// The bytes the door is expected to send, spelled out for comparisons in the door tests.
#pragma once

#include <string>

namespace razized::expected {

inline std::string fg(int index) {
  static const char* const table[16] = {"\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m",
                                        "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
                                        "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
                                        "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};
  return table[index];
}

inline std::string bg(int index) {
  return "\x1b[4" + std::string(1, "04261537"[index]) + "m";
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
  struct Item {
    const char* text;
    int col;
  };
  static const Item items[4] = {{"C0NTiNU\xEE", 5},
                                {"iNF0 AB0UT B0ARD", 22},
                                {"ADD B0ARD", 46},
                                {"D\xEEL\xEET\xEE B0ARD", 64}};
  std::string out;
  for (int i = 1; i <= 4; ++i) {
    out += fg(i == selected ? 15 : 7) + bg(i == selected ? 1 : 0) + at(items[i - 1].col, 22) +
           items[i - 1].text;
  }
  return out;
}

// Screen columns of the menu items.
inline constexpr int MENU_COLUMNS[4] = {5, 22, 46, 64};

}  // namespace razized::expected
