// A plain text table of the list, column widths taken from the text.
#include "lists/text_table.h"

#include <algorithm>

#include "model/board_text.h"

namespace razized {

namespace {

constexpr int TABLE_COLUMNS[] = {FIELD_NAME,   FIELD_LEFT3, FIELD_RIGHT3, FIELD_RIGHT1,
                                 FIELD_RIGHT2, FIELD_LEFT2, FIELD_LEFT4,  FIELD_RIGHT4};
constexpr const char* GAP = "  ";

std::string notesOf(const BoardRecord& board) {
  std::string first = exportText(fieldOf(board, FIELD_NOTE1));
  std::string second = exportText(fieldOf(board, FIELD_NOTE2));
  if (first.empty() || second.empty()) return first + second;
  return first + " / " + second;
}

void appendPadded(std::string& out, const std::string& text, size_t width) {
  out += text;
  out.append(width - std::min(width, characterCount(text)), ' ');
  out += GAP;
}

}  // namespace

std::string writeTextTable(const std::vector<BoardRecord>& boards,
                           const std::vector<BoardStanding>& standings) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"#"};
  bool states = !standings.empty();
  if (states) header.insert(header.end(), {"State", "Last answer"});
  for (int field : TABLE_COLUMNS) header.emplace_back(fieldInfo(field).label);
  header.emplace_back(fieldInfo(FIELD_NOTE1).label);
  rows.push_back(header);
  for (size_t i = 0; i < boards.size(); ++i) {
    std::vector<std::string> row = {std::to_string(i + 1)};
    if (states) {
      const BoardStanding* standing = standingAt(standings, i);
      row.push_back(standing ? standing->state : "");
      row.push_back(standing && standing->lastAnswer ? localMinute(*standing->lastAnswer) : "");
    }
    for (int field : TABLE_COLUMNS) row.push_back(exportText(fieldOf(boards[i], field)));
    row.push_back(notesOf(boards[i]));
    rows.push_back(std::move(row));
  }
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], characterCount(row[c]));
  }
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c + 1 < rows[r].size(); ++c) appendPadded(line, rows[r][c], widths[c]);
    line += rows[r].back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    if (r == 0) {
      // Under every column but the last, which is as long as its notes make it.
      size_t total = characterCount(header.back());
      for (size_t c = 0; c + 1 < widths.size(); ++c) total += widths[c] + 2;
      out += std::string(total, '-') + "\n";
    }
  }
  if (boards.empty()) out += "(no boards)\n";
  return out;
}

}  // namespace razized
