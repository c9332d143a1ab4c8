// The list as a table for a terminal: a row a board, every field whole.
#pragma once

#include <string>
#include <vector>

#include "boards/board_table.h"
#include "lists/list_export.h"

namespace razized {

// A header, then a row per board (numbered as the door numbers them, blank boards included):
// name, address, location, software, sysop, nodes, speed, hours and the notes; columns as wide
// as their longest text; UTF-8. With standings, each board's state and when it last answered
// (local time) follow its number.
std::string writeTextTable(const std::vector<BoardRecord>& boards,
                           const std::vector<BoardStanding>& standings = {});

}  // namespace razized
