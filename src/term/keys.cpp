// readKey: input bytes first, then the pending local key; ESC [ cursor sequences decoded.
#include "term/keys.h"

#include "host/host.h"

namespace razized {

namespace {

// The key codes the local handler takes, in the order they are tested.
constexpr int16_t HANDLER_KEYS[8] = {KEY_ALT_C, KEY_F1,    KEY_HOME, KEY_UP,
                                     KEY_LEFT,  KEY_RIGHT, KEY_END,  KEY_DOWN};

// One slot: a newer captured key replaces one not yet read.
struct PendingKey {
  uint8_t flag = 0;
  int16_t code = 0;
};
PendingKey pendingKey;

int16_t widen(uint8_t byte) {
  return static_cast<int16_t>(static_cast<signed char>(byte));
}

// What a poll that found no input byte returns: the pending key, if any.
int16_t takePending() {
  if (pendingKey.flag == 0) return 0;
  pendingKey.flag = 0;
  return pendingKey.code;
}

int16_t decodeCsiFinal(uint8_t byte) {
  switch (byte) {
    case 'A':
      return KEY_UP;
    case 'B':
      return KEY_DOWN;
    case 'C':
      return KEY_RIGHT;
    case 'D':
      return KEY_LEFT;
    case 'H':
      return KEY_HOME;
    case 'K':
      return KEY_END;
    default:
      return widen(byte);
  }
}

}  // namespace

int16_t localKeyHook(int16_t code) {
  for (int16_t key : HANDLER_KEYS) {
    if (key == code) {
      pendingKey.flag = 1;
      pendingKey.code = code;
      return 1;
    }
  }
  return 0;
}

int16_t readKey() {
  uint8_t byte = hostPeekKey();
  if (byte == 0) return takePending();
  if (byte != 0x1B) return widen(byte);

  uint8_t next = 0;
  for (int poll = 0; poll < ESC_WAIT_POLLS && next == 0; ++poll) next = hostPeekKey();
  if (next == 0) return 0x1B;
  if (next != '[') return widen(next);

  uint8_t final = hostPeekKey();
  if (final == 0) return takePending();
  return decodeCsiFinal(final);
}

void resetKeyInput() {
  pendingKey = PendingKey{};
}

}  // namespace razized
