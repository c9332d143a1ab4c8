// The CP437 table and UTF-8 encoding and decoding.
#include "charset/charset.h"

#include <algorithm>
#include <array>
#include <utility>

namespace razized {

namespace {

// Glyphs of 0x80 to 0xFF.
constexpr char32_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using Pair = std::pair<char32_t, uint8_t>;

// Turns HIGH round for unicodeToCp437: index i becomes the pair of its character and the byte 0x80
// + i, so index 0 gives {0x00C7, 0x80}. Pairs sort by character first, which the binary search
// there depends on.
std::array<Pair, 128> sortedHigh() {
  std::array<Pair, 128> pairs{};
  for (int i = 0; i < 128; ++i) pairs[i] = {HIGH[i], static_cast<uint8_t>(0x80 + i)};
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// The lead bytes of sequences of two to four bytes, with the range their second byte must be
// in (narrower than 80-BF where a wider one would be overlong, a surrogate or past U+10FFFF).
struct LeadRange {
  uint8_t first, last;
  size_t length;
  uint8_t secondLow, secondHigh;
};
// The ranges do not overlap, so at most one row fits a lead byte. ASCII, the continuation bytes
// 80-BF, and C0, C1 and F5-FF fit none.
constexpr LeadRange LEADS[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

}  // namespace

Utf8Sequence readUtf8Sequence(std::string_view bytes) {
  using Kind = Utf8Sequence::Kind;
  // Nothing read yet could still become a sequence, so empty input asks for more bytes instead of
  // being refused.
  if (bytes.empty()) return {Kind::Incomplete, 0, 0};
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  const LeadRange* range = nullptr;
  for (const LeadRange& r : LEADS) {
    if (lead >= r.first && lead <= r.last) range = &r;
  }
  if (range == nullptr) return {};
  // The lead byte's low bits, then six bits from each continuation byte.
  char32_t ch = lead & (0x7F >> range->length);
  for (size_t i = 1; i < range->length; ++i) {
    // Bytes are checked in order, so input that runs out counts as Incomplete only when all its
    // bytes so far were valid: E2 82 is Incomplete, while E2 41 is no sequence.
    if (i >= bytes.size()) return {Kind::Incomplete, 0, 0};
    const uint8_t next = static_cast<uint8_t>(bytes[i]);
    const uint8_t low = i == 1 ? range->secondLow : 0x80;
    const uint8_t high = i == 1 ? range->secondHigh : 0xBF;
    if (next < low || next > high) return {};
    // For E2 82 AC the lead leaves 0x2, the second byte makes it 0x82 and the third 0x20AC.
    ch = (ch << 6) | (next & 0x3F);
  }
  return {Kind::Complete, range->length, ch};
}

char32_t cp437ToUnicode(uint8_t byte) {
  if (byte < 0x80) return byte;
  return HIGH[byte - 0x80];
}

int unicodeToCp437(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  // Sorted once, on the first call that gets past ASCII, and kept for later calls.
  static const std::array<Pair, 128> pairs = sortedHigh();
  // Byte 0 is below every byte in the table, so the search lands on the entry for ch itself if
  // there is one.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), Pair{ch, 0});
  if (it != pairs.end() && it->first == ch) return it->second;
  if (ch == 0x03B2) return 0xE1;  // Greek beta, drawn like sharp s on a PC
  if (ch == 0x2211) return 0xE4;  // n-ary summation, drawn like Sigma
  return -1;
}

// Takes the shortest form that holds ch: U+00C7 needs two bytes, 0xC0 | 3 and 0x80 | 7, so C3 87
// is appended.
void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  // A first guess only: a box-drawing character takes three bytes, and the string grows if the
  // text needs more.
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// Keeps the bits gathered so far in value_ and the count of continuation bytes still due in need_,
// so a sequence may be split across calls. A NUL byte also returns 0, but leaves pending() false.
char32_t Utf8Decoder::feed(uint8_t byte) {
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      value_ = (value_ << 6) | (byte & 0x3F);
      if (--need_ > 0) return 0;
      char32_t done = value_;
      // The continuation test above looks only at the top two bits, so a surrogate such as ED A0
      // 80 (U+D800) or a value such as F4 90 80 80 (0x110000) is caught here, once whole.
      if (done > 0x10FFFF || (done >= 0xD800 && done <= 0xDFFF)) return 0xFFFD;
      return done;
    }
    need_ = 0;  // the sequence broke off: drop it and read this byte afresh
  }
  if (byte < 0x80) return byte;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if ((byte & 0xE0) == 0xC0 && byte >= 0xC2) {
    value_ = byte & 0x1F;
    need_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    value_ = byte & 0x0F;
    need_ = 2;
  } else if ((byte & 0xF8) == 0xF0 && byte <= 0xF4) {
    value_ = byte & 0x07;
    need_ = 3;
  } else {
    // A continuation byte with no sequence open, or a byte that cannot lead one.
    return 0xFFFD;
  }
  return 0;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Done by hand so that the locale plays no part and bytes from 0x80 up stay as they are.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size test comes first so that the cut piece is exactly as long as the prefix; an empty
  // prefix matches any text.
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace razized
