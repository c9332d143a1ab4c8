// The board picker: a highlight over the list rows for the info and delete items.
#pragma once

#include <cstdint>

namespace razized {

enum PickMode : int16_t { PICK_INFO = 2, PICK_DELETE = 4 };

extern int16_t pickIndex;

void runPicker(PickMode mode);

// Puts the cursor back on a board, the last one when it lies beyond the list (a save refreshes
// the table from the file, which other nodes may have shrunk; after the only board was deleted
// it is 0), and listPage on the page that holds it. True when listPage changed: the page is
// then to be redrawn. With no boards, listPage is 0.
bool bringCursorIntoRange();

}  // namespace razized
