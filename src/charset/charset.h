// Code page 437 and Unicode: the door's text to a UTF-8 terminal, and a caller's UTF-8 back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razized {

// What a caller's terminal shows: code page 437 (BBS terminals) or UTF-8.
enum class Charset { Cp437, Utf8 };

// The character a CP437 byte shows on a PC screen (0x00 to 0x1F as control codes, not glyphs).
char32_t cp437ToUnicode(uint8_t byte);
// The CP437 byte that shows this character, or -1 when CP437 has none. ASCII maps to itself.
int unicodeToCp437(char32_t ch);
// Appends the UTF-8 form of ch.
void appendUtf8(std::string& out, char32_t ch);
// CP437 text (control bytes and escape sequences pass through unchanged) to UTF-8.
std::string cp437ToUtf8(std::string_view text);

// The same text but for the case of ASCII letters; every other byte must be equal.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);

// What the front of some bytes holds, read as UTF-8.
struct Utf8Sequence {
  enum class Kind {
    Complete,      // a whole, valid sequence of two to four bytes
    Incomplete,    // the valid start of one, its rest not among the bytes (yet)
    NotASequence,  // the first byte begins no valid sequence of two or more bytes
  };
  Kind kind = Kind::NotASequence;
  size_t length = 0;  // Complete: the sequence's bytes
  char32_t ch = 0;    // Complete: its character
};
// Overlong forms, surrogates and code points past U+10FFFF are no sequence.
Utf8Sequence readUtf8Sequence(std::string_view bytes);
// The longest UTF-8 sequence, in bytes.
inline constexpr size_t UTF8_LONGEST = 4;

// Decodes UTF-8 a byte at a time. A sequence that breaks off is dropped; a byte that can never
// be valid UTF-8 yields U+FFFD.
class Utf8Decoder {
 public:
  // Returns the character that this byte completes, or 0 while a sequence is still open.
  char32_t feed(uint8_t byte);
  bool pending() const { return need_ > 0; }
  void reset() { need_ = 0; }

 private:
  char32_t value_ = 0;
  int need_ = 0;
};

}  // namespace razized
