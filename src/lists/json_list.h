// The list as JSON: an array of objects, one a board, its ten fields under plain names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"
#include "lists/list_export.h"

namespace razized {

// Every board, in file order, with the fields' keys (name, nodes, address, speed,
// software, sysop, location, hours, note1, note2); UTF-8, indented, ending in a line end. Where
// origins (one per board, or none at all) know a board's origin, three keys follow the fields:
// "added" (the time, "2025-01-01T12:00:00Z"), "added_by" (a name) and "added_with" ("door, node
// 3" or "import"). With standings, each board also has "state" and "last_answer" (ISO 8601 in
// UTC, or null). The reader skips them, as any key it does not know.
std::string writeJsonList(const std::vector<BoardRecord>& boards,
                          const std::vector<std::optional<BoardOrigin>>& origins = {},
                          const std::vector<BoardStanding>& standings = {});

// Reads such an array. A key it does not know is skipped whatever its value; a field's value
// is text, a number (kept as written) or null (empty). Anything else, and a file that is not an
// array of objects, is refused with the line and column the parser had reached (the end of the
// value that is wrong; one past it for a number).
BoardsRead readJsonList(std::string_view bytes);

}  // namespace razized
