// Bytes in tests: written as a list of chars, the telnet bytes by name, a hex dump for failure
// messages, and a name for a parameterised case.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "boards/board_table.h"

namespace razized {

// The bytes of list as a string: bytes({IAC, WILL, NAWS}).
inline std::string bytes(std::initializer_list<char> list) {
  return std::string(list);
}

// Telnet's commands and the options the program negotiates, as chars for bytes().
namespace telnet_bytes {
inline constexpr char IAC = '\xff';
inline constexpr char DONT = '\xfe';
inline constexpr char DO = '\xfd';
inline constexpr char WONT = '\xfc';
inline constexpr char WILL = '\xfb';
inline constexpr char SB = '\xfa';
inline constexpr char SE = '\xf0';
inline constexpr char BINARY = 0;
inline constexpr char ECHO_OPT = 1;
inline constexpr char SGA = 3;
inline constexpr char TTYPE = 24;
inline constexpr char NAWS = 31;
inline constexpr char COMPRESS2 = 86;
}  // namespace telnet_bytes

// "1b 5b 41": every byte as two hex digits.
std::string hexBytes(std::string_view bytes);
// "text": printable ASCII as it is, every other byte (and the quote and backslash) as \xNN.
std::string quotedBytes(std::string_view bytes);
// The text with every byte but a letter or digit as '_', for a test's name.
std::string testNameOf(std::string_view text);

// A board in a failure message: its ten fields, each quoted, unprintable bytes as \xNN.
void PrintTo(const BoardRecord& board, std::ostream* os);

}  // namespace razized
