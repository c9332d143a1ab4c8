// Bytes shown in tests.
#include "bytes.h"

#include <cstdio>

namespace razized {

// Turns raw bytes into text fit for failure messages and test names. Each function walks its input
// once, and the board printer relies on the quoted form to keep unprintable field bytes visible.
std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    if (!out.empty()) out += ' ';
    out += digits;
  }
  return out;
}

std::string quotedBytes(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      // The cast value is used here, since a negative char would be sign-extended and 0xff print
      // as ffffffff.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string testNameOf(std::string_view text) {
  std::string name;
  for (char c : text) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Different texts can give one name: "a-b" and "a b" both become a_b.
    name += alnum ? c : '_';
  }
  return name;
}

void PrintTo(const BoardRecord& board, std::ostream* os) {
  *os << "{";
  for (size_t i = 0; i < board.fields.size(); ++i)
    *os << (i == 0 ? "" : ", ") << quotedBytes(board.fields[i]);
  *os << "}";
}

}  // namespace razized
