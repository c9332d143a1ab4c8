// Key input: input bytes and local key codes merged into one stream, cursor keys decoded.
#pragma once

#include <cstdint>

namespace razized {

inline constexpr int16_t KEY_UP = 0x4800;
inline constexpr int16_t KEY_DOWN = 0x5000;
inline constexpr int16_t KEY_LEFT = 0x4B00;
inline constexpr int16_t KEY_RIGHT = 0x4D00;
inline constexpr int16_t KEY_HOME = 0x4700;
inline constexpr int16_t KEY_END = 0x4F00;
inline constexpr int16_t KEY_ALT_C = 0x2E00;
inline constexpr int16_t KEY_F1 = 0x3B00;
inline constexpr int16_t KEY_ENTER = 13;

// Polls after an ESC for the byte that follows it.
inline constexpr int ESC_WAIT_POLLS = 1000;

// The next key code, or 0 at once when none is waiting.
int16_t readKey();
// The local key handler: takes the codes of its table into the pending slot.
int16_t localKeyHook(int16_t code);
// Empties the pending slot.
void resetKeyInput();

}  // namespace razized
