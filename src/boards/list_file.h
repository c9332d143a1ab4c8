// The door's list file: its load into the board table, and each change written back at once.
#pragma once

#include <cstdint>
#include <string>

#include "boards/board_table.h"
#include "boards/list_change.h"

namespace razized {

// hostDirectory joined to RAZIZED.DAT, or the file a symbolic link there leads to; set by
// loadBoardTable.
extern std::string boardFilePath;

// Called after each board is loaded, with its 1-based index.
using AfterRecord = void (*)(int32_t recordIndex);

// Loads the table from the list file, creating the file when it does not exist. Returns false
// when the file exists but cannot be read (or cannot be created); the reason is in the log.
bool loadBoardTable(AfterRecord afterRecord);

// Writes change into the list file through the host's services (the lock waited for through
// the host's delay, the log), then fills the table from what the file holds, whether the change
// landed or not; when the file cannot be read even then, the table goes back to what the file
// held when it was last read. A caller who hangs up while a change waits for the lock still has
// it saved if the lock comes free within a few seconds; the run then ends as it would have.
ChangeOutcome saveListChange(const ListChange& change);
// Removes board k (1 <= k <= boardCount) from the table and queues its removal for the next
// saveBoardTable.
void removeBoard(int16_t k);
// Writes the removals queued since the last save (saveListChange of them).
ChangeOutcome saveBoardTable();

// Forgets the path and anything queued; the rewrites of the next run report their steps to
// observer (none in the program).
void resetListFile(ReplaceObserver* observer = nullptr);

}  // namespace razized
