// RAZIZED.DAT read whole for the list formats: every line as long as it is in the file.
#pragma once

#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"

namespace razized {

// The boards of list-file bytes, in file order, each field its whole line (to its first NUL).
std::vector<BoardRecord> boardsOfListFile(std::string_view bytes);

// Another board's RAZIZED.DAT given to import: its boards cleaned as imported text is (control
// bytes dropped, ends trimmed, each field at most IMPORT_FIELD_MAX characters).
BoardsRead readDatList(std::string_view bytes);

}  // namespace razized
