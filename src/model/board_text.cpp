// CP437 and UTF-8 for the list formats: control bytes never pass, in either direction.
#include "model/board_text.h"

#include "charset/charset.h"

namespace razized {

namespace {

// Moves text between stored CP437 and UTF-8, and cuts, counts and lays out UTF-8 for terminals.
// Both import routes clean character by character and end in finishImported, so they share one
// trimming and length rule. Going out, exportText drops control bytes and converts the rest. Where
// the encoding of incoming bytes is unknown, isValidUtf8 decides whether they are taken as UTF-8
// or as CP437. The functions share no state.
bool isControlByte(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// A CP437 byte the add form would store: printable ASCII and 0x80-0xFE.
bool storable(int cp437) {
  // 0xFF fails both ranges, as does a negative number, so importText writes '?' for either.
  return (cp437 >= 0x20 && cp437 <= 0x7E) || (cp437 >= 0x80 && cp437 <= 0xFE);
}

bool isSpacingControl(char32_t ch) {
  return ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x0B || ch == 0x0C || ch == 0x85;
}

bool isControl(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

// Trims spaces and cuts the text to IMPORT_FIELD_MAX bytes (CP437: one byte a character).
std::string finishImported(std::string text) {
  std::string_view trimmed = trimSpaces(text);
  // The cut can leave a space at the new end, hence the second trim: 79 letters, a space and more
  // text come out as the 79 letters.
  if (trimmed.size() > IMPORT_FIELD_MAX) trimmed = trimSpaces(trimmed.substr(0, IMPORT_FIELD_MAX));
  // trimmed points into the local text, so it must be copied before returning.
  return std::string(trimmed);
}

}  // namespace

std::string exportText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto byte = static_cast<unsigned char>(c);
    if (!isControlByte(byte)) appendUtf8(out, cp437ToUnicode(byte));
  }
  return out;
}

std::string importText(std::string_view utf8) {
  std::string out;
  Utf8Decoder decoder;
  for (char c : utf8) {
    // 0: a sequence still open, or a NUL byte, which is a control character too.
    char32_t ch = decoder.feed(static_cast<uint8_t>(c));
    if (ch == 0) continue;
    // This test has to come before isControl, which also matches tabs, line ends and U+0085: they
    // would be dropped and the words around them would run together.
    if (isSpacingControl(ch) || ch == 0xA0) {
      out += ' ';
    } else if (!isControl(ch)) {
      int cp437 = unicodeToCp437(ch);  // U+FFFD, a byte that is not UTF-8, has none
      out += storable(cp437) ? static_cast<char>(cp437) : '?';
    }
  }
  return finishImported(std::move(out));
}

std::string importCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto byte = static_cast<unsigned char>(c);
    // A tab is also a control byte, so it is tested first. Line ends are dropped here, while
    // importText turns them into spaces.
    if (byte == '\t' || byte == 0xFF) {  // 0xFF: the no-break space, which the add form refuses
      out += ' ';
    } else if (!isControlByte(byte)) {
      out += c;
    }
  }
  return finishImported(std::move(out));
}

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    size_t need = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Lead bytes 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 only values
      // past U+10FFFF, so they fall through to the refusal, as does a stray continuation byte.
      need = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      value = lead & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= need; ++k) {
      // A sequence cut short by the end of the text makes the whole text invalid.
      if (i + k >= bytes.size()) return false;
      auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. The overlong E0 80
      // AF ends as 0x2F, below 0x800, and is refused below.
      value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((need == 2 && value < 0x800) || (need == 3 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += need + 1;
  }
  return true;
}

std::string textOfFile(std::string_view bytes) {
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  if (bytes.substr(0, BOM.size()) == BOM) bytes.remove_prefix(BOM.size());
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);  // DOS's end-of-file mark
  // The bytes are judged as a whole: one invalid sequence sends the entire file through CP437.
  if (isValidUtf8(bytes)) return std::string(bytes);
  return cp437ToUtf8(bytes);
}

size_t characterCount(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) {
    // Continuation bytes have the form 10xxxxxx, so counting the other bytes counts each character
    // once, at its first byte.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string firstCharacters(std::string_view utf8, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // The cut falls just before the first byte of the next character, so no sequence is split. A
      // count of 0 stops at the first character.
      if (seen == count) return std::string(utf8.substr(0, i));
      ++seen;
    }
  }
  return std::string(utf8);
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes from 0x80 up are left alone, so UTF-8 sequences and CP437 letters pass unchanged
    // whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into text, so the caller must keep the underlying string alive.
std::string_view trimSpaces(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::string boardsText(size_t count) {
  return std::to_string(count) + (count == 1 ? " board" : " boards");
}

std::string quotedName(const BoardRecord& board) {
  std::string quoted = "\"";
  // The trimmed view points into exportText's temporary, which lives until the end of this
  // statement, just long enough for the append.
  quoted += trimSpaces(exportText(fieldOf(board, FIELD_NAME)));
  quoted += '"';
  return quoted;
}

std::string readableText(std::string_view bytes) {
  if (!isValidUtf8(bytes)) return exportText(bytes);
  std::string out;
  Utf8Decoder decoder;
  for (char byte : bytes) {
    char32_t ch = decoder.feed(static_cast<uint8_t>(byte));
    if (ch != 0 && !isControl(ch)) appendUtf8(out, ch);
  }
  return out;
}

std::string cutText(std::string_view utf8, size_t width) {
  if (characterCount(utf8) <= width) return std::string(utf8);
  // Without this, width - 1 below would wrap round to a huge count.
  if (width == 0) return "";
  // The ellipsis takes one of the places: "abcdef" at width 4 becomes "abc…".
  return firstCharacters(utf8, width - 1) + "\u2026";
}

std::vector<size_t> fitColumns(std::vector<size_t> widths, const std::vector<bool>& mayCut,
                               size_t gap, size_t width, size_t least) {
  // The test for no columns also keeps widths.size() - 1 from wrapping round.
  if (width == 0 || widths.empty()) return widths;
  size_t total = gap * (widths.size() - 1);
  for (size_t w : widths) total += w;
  // With widths 10 and 20, gap 2, width 25 and least 5, the total is 32, so the second column
  // gives up seven and the result is 10 and 13.
  while (total > width) {
    size_t widest = widths.size();
    for (size_t c = 0; c < widths.size(); ++c) {
      // A column beyond the end of mayCut counts as one that may not be cut. On a tie the leftmost
      // column is chosen.
      if (c < mayCut.size() && mayCut[c] && widths[c] > least &&
          (widest == widths.size() || widths[c] > widths[widest])) {
        widest = c;
      }
    }
    // widest still at its starting value means no column can shrink further, so the line stays
    // wider than width.
    if (widest == widths.size()) break;
    --widths[widest];
    --total;
  }
  return widths;
}

}  // namespace razized
