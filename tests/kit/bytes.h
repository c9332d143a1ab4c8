// Bytes in test output: a hex dump for failure messages, and a name for a parameterised case.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "boards/board_table.h"

namespace razized {

// "1b 5b 41": every byte as two hex digits.
std::string hexBytes(std::string_view bytes);
// "text": printable ASCII as it is, every other byte (and the quote and backslash) as \xNN.
std::string quotedBytes(std::string_view bytes);
// The text with every byte but a letter or digit as '_', for a test's name.
std::string testNameOf(std::string_view text);

// A board in a failure message: its ten fields, each quoted, unprintable bytes as \xNN.
void PrintTo(const BoardRecord& board, std::ostream* os);

}  // namespace razized
