// Deleting the board under the picker's cursor.
#pragma once

#include <cstdint>

namespace razized {

// Deletes board cursor from the table and the list file, puts the cursor (and the page) back on
// the list and redraws the page.
void deleteBoard(int16_t& cursor);

}  // namespace razized
