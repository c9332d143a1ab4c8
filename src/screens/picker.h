// The board picker: a highlight over the list rows for the info and delete items.
#pragma once

#include <cstdint>

namespace razized {

// The two modes, numbered as the menu items that open them.
enum PickMode : int16_t { PICK_INFO = 2, PICK_DELETE = 4 };

extern int16_t pickIndex;

// Runs the picker until the caller leaves it; returns the menu item the bar is to show next.
int16_t runPicker(PickMode mode);

}  // namespace razized
