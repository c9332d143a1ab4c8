// How long a test waits for the real program: every deadline of the harnesses is a wait for a
// state, given in milliseconds for an unloaded machine and stretched on a slow one.
#pragma once

namespace razized {

// ms stretched by RAZIZED_TEST_TIME_SCALE (a whole number from 1, default 1), which a run under
// the sanitizers or on few cores sets, so that a deadline there means the same as here. 0 and
// negative waits (a look without waiting) stay as they are.
int testMs(int ms);

}  // namespace razized
