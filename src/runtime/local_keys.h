// Keys of a local terminal that the door's own escape decoder does not know, as local key codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace razized {

struct LocalKey {
  size_t length;  // bytes of the sequence
  int16_t code;   // the key code for the door's local key handler
};

// The longest sequence of the table, in bytes.
inline constexpr size_t LOCAL_KEY_LONGEST = 5;

// A known sequence at the very start of input: application cursor keys (ESC O A..D), Home and
// End variants (ESC [ 1 ~, ESC [ 7 ~, ESC O H, ESC [ 4 ~, ESC [ 8 ~, ESC [ F, ESC O F) and F1
// (ESC O P, ESC [ 1 1 ~). nullopt when input does not start with one of them.
std::optional<LocalKey> matchLocalKey(std::string_view input);
// Whether input is the begun part of a sequence of the table: its rest may still be on the way.
bool beginsLocalKey(std::string_view input);

}  // namespace razized
