// Telling a UTF-8 terminal from a CP437 one by where a zero-width character leaves the cursor.
#include "runtime/charset_probe.h"

#include <cstddef>
#include <cstdint>

namespace razized {

namespace {

constexpr char ESC = '\x1b';

// Reads the decimal parameter starting at pos; an empty parameter counts as 1, as in ECMA-48.
// Returns false when the digits run past the end of reply (the report may still be arriving).
// A parameter too long to be a screen position is kept at its cap; the caller rejects it.
bool readParameter(std::string_view reply, size_t& pos, int& value) {
  value = 0;
  size_t digits = 0;
  while (pos < reply.size() && reply[pos] >= '0' && reply[pos] <= '9') {
    if (value < 100000) value = value * 10 + (reply[pos] - '0');
    ++pos;
    ++digits;
  }
  if (pos == reply.size()) return false;
  if (digits == 0) value = 1;
  return true;
}

}  // namespace

std::string charsetProbe() {
  // Carriage return: the cursor is at column 1 of its line. U+200B (zero width space) in
  // UTF-8: a UTF-8 terminal draws nothing and the cursor stays at column 1; a CP437 terminal
  // draws three characters for its three bytes and the cursor moves to column 4. ESC [ 6 n asks
  // for the cursor's position. The terminal handles these in order, so its report describes the
  // cursor as the request found it, and the carriage return and erase that follow cannot change
  // it; they take the three stray characters of a CP437 terminal off the line again.
  return "\r\xe2\x80\x8b\x1b[6n\r\x1b[K";
}

std::optional<CursorReport> findCursorReport(std::string_view reply) {
  size_t start = 0;
  while ((start = reply.find(ESC, start)) != std::string_view::npos) {
    size_t pos = start + 1;
    if (pos == reply.size()) return std::nullopt;  // a lone ESC at the end: wait for more
    if (reply[pos] != '[') {
      start = pos;
      continue;
    }
    ++pos;
    int row = 0;
    int col = 0;
    if (!readParameter(reply, pos, row)) return std::nullopt;
    if (reply[pos] == ';') {
      ++pos;
      if (!readParameter(reply, pos, col)) return std::nullopt;
      if (reply[pos] == 'R' && row <= CURSOR_REPORT_MAX && col <= CURSOR_REPORT_MAX) {
        return CursorReport{start, pos + 1, row, col};
      }
    }
    // Some other sequence (a cursor key, say): not the report; look further on.
    start = start + 1;
  }
  return std::nullopt;
}

std::optional<Charset> charsetFromReply(std::string_view reply) {
  std::optional<CursorReport> report = findCursorReport(reply);
  if (!report) return std::nullopt;
  return report->col == 1 ? Charset::Utf8 : Charset::Cp437;
}

}  // namespace razized
