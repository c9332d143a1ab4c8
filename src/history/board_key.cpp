// A board's key for the history, from the duplicate rule's normal forms.
#include "history/board_key.h"

#include "lists/address.h"
#include "lists/board_fields.h"
#include "lists/duplicates.h"

namespace razized {

BoardKey boardKeyOf(const BoardRecord& board) {
  return BoardKey{addressKey(fieldOf(board, FIELD_LEFT3)), nameKey(fieldOf(board, FIELD_NAME))};
}

}  // namespace razized
