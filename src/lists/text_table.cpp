// A plain text table of the list, column widths taken from the text.
#include "lists/text_table.h"

#include <algorithm>

#include "model/board_text.h"

namespace razized {

namespace {

constexpr int TABLE_COLUMNS[] = {FIELD_NAME,   FIELD_LEFT3, FIELD_RIGHT3, FIELD_RIGHT1,
                                 FIELD_RIGHT2, FIELD_LEFT2, FIELD_LEFT4,  FIELD_RIGHT4};
constexpr const char* GAP = "  ";
// A column cut to fit a terminal keeps this many characters at least.
constexpr size_t COLUMN_LEAST = 5;
// The columns left out, in this order, of a terminal too narrow for all of them even cut.
constexpr int DROPPED_FIRST[] = {FIELD_RIGHT4, FIELD_LEFT4,  FIELD_LEFT2,
                                 FIELD_RIGHT2, FIELD_RIGHT1, FIELD_RIGHT3};

// A line's width: its columns and the gaps between them.
size_t lineWidth(const std::vector<size_t>& widths) {
  size_t total = widths.empty() ? 0 : 2 * (widths.size() - 1);
  for (size_t w : widths) total += w;
  return total;
}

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
                           const std::vector<BoardStanding>& standings, size_t width) {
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
  // The number, the state and the name are whole; any other column may be cut to fit.
  size_t name = states ? 3 : 1;
  std::vector<bool> mayCut(widths.size(), true);
  mayCut[0] = false;
  mayCut[name] = false;
  if (states) mayCut[1] = false;
  std::vector<size_t> fitted = fitColumns(widths, mayCut, 2, width, COLUMN_LEAST);
  // Too narrow for every column even cut: the columns a reader misses least go first.
  for (int field : DROPPED_FIRST) {
    if (width == 0 || lineWidth(fitted) <= width) break;
    auto column =
        static_cast<size_t>(std::find(std::begin(TABLE_COLUMNS), std::end(TABLE_COLUMNS), field) -
                            std::begin(TABLE_COLUMNS)) +
        name;
    for (auto& row : rows) row.erase(row.begin() + static_cast<long>(column));
    widths.erase(widths.begin() + static_cast<long>(column));
    mayCut.erase(mayCut.begin() + static_cast<long>(column));
    fitted = fitColumns(widths, mayCut, 2, width, COLUMN_LEAST);
  }
  widths = fitted;
  for (auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) row[c] = cutText(row[c], widths[c]);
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
      size_t total = characterCount(rows[0].back());
      for (size_t c = 0; c + 1 < widths.size(); ++c) total += widths[c] + 2;
      out += std::string(total, '-') + "\n";
    }
  }
  if (boards.empty()) out += "(no boards)\n";
  return out;
}

}  // namespace razized
