// The list as a table for a terminal: a row a board, every field whole.
#pragma once

#include <string>
#include <vector>

#include "boards/board_table.h"

namespace razized {

// A header, then a row per board (numbered as the door numbers them, blank boards included):
// name, address, location, software, sysop, nodes, speed, hours and the notes; columns as wide
// as their longest text; UTF-8.
std::string writeTextTable(const std::vector<BoardRecord>& boards);

}  // namespace razized
