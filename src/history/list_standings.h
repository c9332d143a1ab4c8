// The boards' states as the list's exports show them, from the history's checks.
#pragma once

#include <string>
#include <vector>

#include "boards/board_table.h"
#include "model/list_history.h"

namespace razized {

// The state of each board (its lines whole, in list order) and when it last answered, from the
// history beside dataDir's list, a board counting as gone after goneDays of failed checks.
// Without a history, standings is left empty. False, with error set, when it cannot be read.
bool readStandings(const std::string& dataDir, const std::vector<BoardRecord>& boards, int goneDays,
                   std::vector<BoardStanding>& standings, std::string& error);

}  // namespace razized
