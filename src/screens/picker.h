// The board picker: a highlight over the list rows for the info and delete items.
#pragma once

#include <cstdint>

namespace razized {

enum PickMode : int16_t { PICK_INFO = 2, PICK_DELETE = 4 };

extern int16_t pickIndex;

void runPicker(PickMode mode);

}  // namespace razized
