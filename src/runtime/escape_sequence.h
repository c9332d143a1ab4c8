// Escape sequences in what a caller's terminal sends, read from the front of some bytes with a
// three-way answer: a whole sequence, the start of one whose rest has not come yet, or none.
#pragma once

#include <cstddef>
#include <string_view>

namespace razized {

inline constexpr char ESC = '\x1b';

struct EscapeSequence {
  enum class Kind {
    Complete,      // a whole sequence of length bytes
    Incomplete,    // the start of one: every byte given belongs to it, and more must follow
    NotASequence,  // the bytes start with no sequence: no ESC first, or a lone ESC (a control
                   // byte follows it, ESC included)
  };
  enum class Type {
    Csi,   // ESC [, parameter and intermediate bytes (0x20-0x3F), a final byte (0x40-0x7E)
    Ss3,   // ESC O and one more byte
    Pair,  // ESC and one more byte of 0x20 or above (Alt and a key, say)
  };
  Kind kind = Kind::NotASequence;
  Type type = Type::Pair;
  size_t length = 0;            // Complete: the bytes the sequence takes
  std::string_view parameters;  // Csi: the bytes between ESC [ and the final byte
  // The sequence's last byte; 0 when a byte that can be no part of it cut it short (a control
  // byte after ESC O or inside a CSI, or a byte above 0x7E inside a CSI): that byte is then not
  // in length, and counts as itself.
  char final = 0;
};

EscapeSequence readEscapeSequence(std::string_view bytes);

}  // namespace razized
