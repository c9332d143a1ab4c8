// A board's details as labelled pieces of text, and back.
#include "lists/list_export.h"

#include <ctime>

#include "model/board_text.h"

namespace razized {

namespace {

constexpr std::string_view NO_BREAK_SPACE = "\u00A0";

std::string labelOf(int field) {
  return std::string(fieldInfo(field).label) + ": ";
}

std::string formatTime(int64_t at, bool utc, const char* format) {
  std::time_t when = static_cast<std::time_t>(at);
  std::tm parts{};
  if (utc ? gmtime_r(&when, &parts) == nullptr : localtime_r(&when, &parts) == nullptr) return "";
  char text[40];
  return std::strftime(text, sizeof text, format, &parts) == 0 ? "" : text;
}

}  // namespace

const BoardStanding* standingAt(const std::vector<BoardStanding>& standings, size_t index) {
  return index < standings.size() ? &standings[index] : nullptr;
}

std::string localMinute(int64_t at) {
  return formatTime(at, false, "%Y-%m-%d %H:%M");
}

std::string utcMinute(int64_t at) {
  return formatTime(at, true, "%Y-%m-%d %H:%M UTC");
}

std::string isoUtc(int64_t at) {
  return formatTime(at, true, "%Y-%m-%dT%H:%M:%SZ");
}

std::string exportField(const BoardRecord& board, int field) {
  std::string_view text = fieldOf(board, field);
  return exportText(text.substr(0, EXPORT_FIELD_MAX));  // CP437: a byte a character
}

std::vector<std::string> boardDetails(const BoardRecord& board) {
  std::vector<std::string> details;
  for (int field : DETAIL_FIELDS) {
    std::string text = exportField(board, field);
    if (!trimSpaces(text).empty())
      details.push_back(labelOf(field) + std::string(trimSpaces(text)));
  }
  for (int field : {FIELD_NOTE1, FIELD_NOTE2}) {
    std::string note(trimSpaces(exportField(board, field)));
    if (note.empty()) continue;
    for (int labelled : DETAIL_FIELDS) {
      std::string label = labelOf(labelled);
      if (lowerAscii(std::string_view(note).substr(0, label.size())) == lowerAscii(label)) {
        note = note.substr(0, label.size() - 1) + std::string(NO_BREAK_SPACE) +
               note.substr(label.size());
        break;
      }
    }
    details.push_back(note);
  }
  return details;
}

void applyDetails(std::string_view text, std::string_view separator, BoardRecord& board) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + separator.size();
  }
  std::vector<std::string_view> notes;
  bool labelled = false;
  for (std::string_view piece : pieces) {
    bool matched = false;
    for (int field : DETAIL_FIELDS) {
      std::string label = labelOf(field);
      if (lowerAscii(piece.substr(0, label.size())) == lowerAscii(label)) {
        fieldOf(board, field) = importText(piece.substr(label.size()));
        matched = labelled = true;
        break;
      }
    }
    if (!matched && !trimSpaces(piece).empty()) notes.push_back(piece);
  }
  if (!labelled) notes = {text};
  std::string rest;
  for (size_t i = 1; i < notes.size(); ++i) {
    if (i > 1) rest += separator;
    rest += notes[i];
  }
  fieldOf(board, FIELD_NOTE1) = notes.empty() ? "" : importText(notes[0]);
  fieldOf(board, FIELD_NOTE2) = importText(rest);
}

std::string entryName(const BoardRecord& board) {
  std::string name(trimSpaces(exportField(board, FIELD_NAME)));
  if (name.empty()) name = trimSpaces(exportField(board, FIELD_LEFT3));
  return name;
}

}  // namespace razized
