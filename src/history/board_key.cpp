// A board's key for the history, from the duplicate rule's normal forms.
#include "history/board_key.h"

#include "model/duplicates.h"

namespace razized {

BoardKey boardKeyOf(const BoardRecord& board) {
  return BoardKey{boardAddressKey(board), nameKey(fieldOf(board, FIELD_NAME))};
}

}  // namespace razized
