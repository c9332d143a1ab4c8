// The board picker: a highlight over the list rows for the info and delete items.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace razized {

// The two modes, numbered as the menu items that open them.
enum PickMode : int16_t { PICK_INFO = 2, PICK_DELETE = 4 };

extern int16_t pickIndex;

// Type-to-find (when the host asks for it): what the caller has typed of a board's name is
// forgotten this long after the last key.
inline constexpr uint64_t FIND_FORGET_MS = 1000;
static_assert(FIND_FORGET_MS < KEY_TIMING_MS);

// Runs the picker until the caller leaves it; returns the menu item the bar is to show next.
int16_t runPicker(PickMode mode);
// Forgets what was typed to find a board.
void resetPicker();

}  // namespace razized
