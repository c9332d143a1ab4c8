// The list file RAZIZED.DAT: its load, its rewrite after each change, and removal of a board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "boards/board_table.h"

namespace razized {

inline constexpr const char* LIST_FILE_NAME = "RAZIZED.DAT";
// The largest list file the door reads. 159 boards of ten lines take a few dozen KiB, and even
// hand-edited lines of a kilobyte each stay below 2 MiB; a larger "list" is no list.
inline constexpr size_t LIST_FILE_MAX_BYTES = 4u << 20;

// hostDirectory joined to RAZIZED.DAT, or the file a symbolic link there leads to; set by
// loadBoardTable.
extern std::string boardFilePath;

// Called after each board is loaded, with its 1-based index.
using AfterRecord = void (*)(int32_t recordIndex);

// Loads the table from the list file, creating the file when it does not exist. Returns false
// when the file exists but cannot be read (or cannot be created); the reason is in the log.
bool loadBoardTable(AfterRecord afterRecord);
// Writes this run's one change (the add of board boardCount, or the last removeBoard) into the
// list file as it is now, atomically and under the list's lock, then refreshes the table from
// the result. False when the change could not be written (the reason is in the log); true
// when it is in the file, or there was nothing left to do.
bool saveBoardTable();
// Removes board k (1 <= k <= boardCount) from the table and remembers it for saveBoardTable.
void removeBoard(int16_t k);
// Forgets the path and any pending change.
void resetListFile();

}  // namespace razized
