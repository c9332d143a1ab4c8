// Telling a UTF-8 terminal from a CP437 one by where a zero-width character leaves the cursor.
#include "runtime/charset_probe.h"

#include <cstddef>
#include <cstdint>

#include "runtime/escape_sequence.h"

namespace razized {

namespace {

// Reads one decimal parameter of a CSI, up to the next ';' or the end; an empty parameter
// counts as 1, as in ECMA-48. False for anything but digits. A parameter too long to be a
// screen position is kept at its cap; the caller rejects it.
bool readParameter(std::string_view parameters, size_t& pos, int& value) {
  value = 0;
  size_t digits = 0;
  for (; pos < parameters.size() && parameters[pos] != ';'; ++pos, ++digits) {
    if (parameters[pos] < '0' || parameters[pos] > '9') return false;
    if (value < 100000) value = value * 10 + (parameters[pos] - '0');
  }
  if (digits == 0) value = 1;
  return true;
}

// The row and column of a cursor report's parameters, "row;col".
bool readPosition(std::string_view parameters, int& row, int& col) {
  size_t pos = 0;
  if (!readParameter(parameters, pos, row) || pos == parameters.size()) return false;
  ++pos;  // the ';'
  return readParameter(parameters, pos, col) && pos == parameters.size();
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
  for (size_t start = 0; (start = reply.find(ESC, start)) != std::string_view::npos; ++start) {
    EscapeSequence sequence = readEscapeSequence(reply.substr(start));
    // The end of what came is the start of a sequence, the report perhaps: wait for more.
    if (sequence.kind == EscapeSequence::Kind::Incomplete) return std::nullopt;
    int row = 0;
    int col = 0;
    if (sequence.kind == EscapeSequence::Kind::Complete &&
        sequence.type == EscapeSequence::Type::Csi && sequence.final == 'R' &&
        readPosition(sequence.parameters, row, col) && row <= CURSOR_REPORT_MAX &&
        col <= CURSOR_REPORT_MAX) {
      return CursorReport{start, start + sequence.length, row, col};
    }
    // Some other sequence (a cursor key, say): not the report; look further on.
  }
  return std::nullopt;
}

std::optional<Charset> charsetFromReply(std::string_view reply) {
  std::optional<CursorReport> report = findCursorReport(reply);
  if (!report) return std::nullopt;
  return report->col == 1 ? Charset::Utf8 : Charset::Cp437;
}

}  // namespace razized
