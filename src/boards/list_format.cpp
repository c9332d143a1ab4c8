// Parsing list-file bytes into records and writing them back byte for byte.
#include "boards/list_format.h"

#include <cstring>

namespace razized {

namespace {

struct Line {
  std::string_view content;  // without its line end
  std::string_view whole;    // with its line end, if it has one
};

std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      std::string_view rest = bytes.substr(start);
      std::string_view content = rest;
      if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
      lines.push_back({content, rest});
      break;
    }
    size_t contentEnd = (lf > start && bytes[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back({bytes.substr(start, contentEnd - start), bytes.substr(start, lf + 1 - start)});
    start = lf + 1;
  }
  return lines;
}

// The text of a line up to keep characters.
std::string fieldText(std::string_view content, size_t keep) {
  std::string_view text = content.substr(0, keep);
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  // A stray CR (a line end's half) is no character of a field: it would move the caller's
  // cursor, and it could not be written back where it stood.
  std::string out(text);
  std::erase(out, '\r');
  return out;
}

std::string detectLineEnd(std::string_view bytes) {
  size_t lf = bytes.find('\n');
  if (lf != std::string_view::npos && lf > 0 && bytes[lf - 1] == '\r') return "\r\n";
  return "\n";
}

bool endsWithLineEnd(const std::string& raw) {
  return !raw.empty() && raw.back() == '\n';
}

}  // namespace

ListImage parseListFile(std::string_view bytes) {
  ListImage image;
  image.lineEnd = detectLineEnd(bytes);
  std::vector<Line> lines = splitLines(bytes);
  for (size_t first = 0; first < lines.size(); first += FIELD_COUNT) {
    ListRecord record;
    bool hasText = false;
    for (size_t i = first; i < lines.size() && i < first + FIELD_COUNT; ++i) {
      int field = static_cast<int>(i - first) + 1;
      record.raw.append(lines[i].whole);
      record.board.fields[field - 1] =
          fieldText(lines[i].content, static_cast<size_t>(fieldInfo(field).keepLimit()));
      record.whole.fields[field - 1] = fieldText(lines[i].content, std::string_view::npos);
      if (!lines[i].content.empty()) hasText = true;
      ++record.lines;
    }
    if (record.lines == FIELD_COUNT || hasText) {
      image.records.push_back(std::move(record));
    } else {
      image.tail = std::move(record.raw);
    }
  }
  return image;
}

std::vector<BoardRecord> wholeBoards(const ListImage& image) {
  std::vector<BoardRecord> boards;
  boards.reserve(image.records.size());
  for (const ListRecord& record : image.records) boards.push_back(record.whole);
  return boards;
}

BoardRecord recordLines(const ListRecord& record) {
  BoardRecord lines;
  std::vector<Line> split = splitLines(record.raw);
  for (size_t i = 0; i < split.size() && i < lines.fields.size(); ++i)
    lines.fields[i] = std::string(split[i].content);
  return lines;
}

std::optional<size_t> findRecord(const ListImage& image, const BoardRecord& board,
                                 size_t preferred) {
  if (preferred < image.records.size() && image.records[preferred].board == board) {
    return preferred;
  }
  for (size_t i = 0; i < image.records.size(); ++i) {
    if (image.records[i].board == board) return i;
  }
  return std::nullopt;
}

namespace {

// A field is one line: a line end in it would shift every later field of the file. Every LF
// goes, and every CR that a line end would take (one before an LF, or at the field's end); any
// other CR is a byte of the field as the file is read back, and stays.
std::string oneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool endsALine =
        text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'));
    if (!endsALine) out += text[i];
  }
  while (!out.empty() && out.back() == '\r') out.pop_back();  // "a\r\r" too
  return out;
}

}  // namespace

namespace {

// A record for board in the file's line-end style, every field one line.
ListRecord newRecord(const ListImage& image, const BoardRecord& board) {
  ListRecord record;
  record.board = board;
  for (std::string& text : record.board.fields) text = oneLine(text);
  record.whole = record.board;
  for (const std::string& text : record.board.fields) record.raw += text + image.lineEnd;
  record.lines = FIELD_COUNT;
  return record;
}

}  // namespace

void appendRecord(ListImage& image, const BoardRecord& board) {
  image.tail.clear();
  if (!image.records.empty()) {
    ListRecord& last = image.records.back();
    if (!endsWithLineEnd(last.raw)) {
      // A last line cut off after the CR of its line end: that CR was read as part of the line
      // end, so it must not become a character of the field now.
      if (!last.raw.empty() && last.raw.back() == '\r') last.raw.pop_back();
      last.raw += image.lineEnd;
    }
    for (; last.lines < FIELD_COUNT; ++last.lines) last.raw += image.lineEnd;
  }
  image.records.push_back(newRecord(image, board));
}

void insertRecord(ListImage& image, const BoardRecord& board, size_t at) {
  if (at >= image.records.size()) {
    appendRecord(image, board);
    return;
  }
  // Every record before the last is whole, ten lines with their line ends.
  image.records.insert(image.records.begin() + static_cast<long>(at), newRecord(image, board));
}

void replaceRecord(ListImage& image, size_t index, const BoardRecord& board) {
  image.records[index] = newRecord(image, board);
}

std::string serializeListFile(const ListImage& image) {
  std::string out;
  for (const ListRecord& record : image.records) out += record.raw;
  out += image.tail;
  return out;
}

}  // namespace razized
