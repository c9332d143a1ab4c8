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
// (local time) follow its number. With a width (a terminal's), the wide columns are cut to fit
// it, each cut cell ending in "…"; the number, the state and the name stay whole; a terminal too
// narrow for every column even so loses the hours, the speed, the nodes, the sysop, the software
// and the location, in that order, until the table fits.
std::string writeTextTable(const std::vector<BoardRecord>& boards,
                           const std::vector<BoardStanding>& standings = {}, size_t width = 0);

}  // namespace razized
