// Deleting the board under the picker's cursor: table, file, page and cursor.
#include "screens/delete_board.h"

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "screens/list_page.h"

namespace razized {

void deleteBoard(int16_t& cursor) {
  removeBoard(cursor);
  if (!saveBoardTable().landed()) showNotSavedNotice();
  // The cursor stays on the board after the deleted one, or goes to the new last board, and
  // the page follows it: back one page when the last page's only board went. The rewrite
  // refreshes the table from the file, which other nodes may have changed too, so this is
  // done against the count as it is after it.
  bringCursorIntoRange(cursor);
  redrawPage();
}

}  // namespace razized
