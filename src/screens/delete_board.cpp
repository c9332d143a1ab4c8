// Deleting the board under the picker's cursor: table, file, page and cursor, menu reset.
#include "screens/delete_board.h"

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "door/door.h"
#include "screens/list_page.h"
#include "screens/picker.h"

namespace razized {

void deletePickedBoard() {
  removeBoard(pickIndex);
  // The rewrite refreshes the table from the file, which other nodes may have changed too,
  // so the page and the cursor follow the count as it is after it.
  if (!saveBoardTable()) showNotSavedNotice();
  while (listPage > 0 && listPage * BOARDS_PER_PAGE >= boardCount) --listPage;
  if (pickIndex > boardCount) pickIndex = boardCount;
  redrawPage();
  menuChoice = 1;
}

}  // namespace razized
