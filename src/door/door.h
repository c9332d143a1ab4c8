// The door's run: startup, the menu loop every screen returns to, and the closing credits.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace razized {

class ReplaceObserver;

extern int16_t menuChoice;

int doorMain();
void doorStartup();
// Puts every piece of the door's state back as it is when the door is loaded; the list file's
// rewrites from then on report their steps to listObserver (none in the program).
void resetDoorState(ReplaceObserver* listObserver = nullptr);
// One whole run on host: resets the state, binds the host, runs doorMain, unbinds it on every
// way out.
RunEnd runDoor(Host& host, ReplaceObserver* listObserver = nullptr);

}  // namespace razized
