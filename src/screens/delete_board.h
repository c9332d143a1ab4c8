// Deleting the board under the picker's cursor.
#pragma once

namespace razized {

void deletePickedBoard();

}  // namespace razized
