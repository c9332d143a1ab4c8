// The boards a prune takes out, and how they are shown.
#include "check/prune_plan.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "check/check_report.h"

namespace razized {

namespace {

constexpr int NAME_FIELD = 0;
constexpr int ADDRESS_FIELD = 2;

std::string localMinute(int64_t at) {
  std::time_t when = static_cast<std::time_t>(at);
  std::tm parts{};
  localtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

std::string reasonOf(const GoneBoard& board) {
  std::string reason =
      board.lastAnswer ? "last answer " + localMinute(*board.lastAnswer) : "never answered";
  reason += ", " + std::to_string(board.failedChecks) + " failed checks";
  if (board.id != 0) reason += ", ID " + std::to_string(board.id);
  return reason;
}

size_t width(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::vector<GoneBoard> goneBoards(const ListImage& image,
                                  const std::vector<CheckSummary>& summaries, int days) {
  std::vector<GoneBoard> gone;
  for (size_t i = 0; i < image.records.size() && i < summaries.size(); ++i) {
    if (boardState(summaries[i], days) != BoardState::Gone) continue;
    gone.push_back(
        GoneBoard{i, image.records[i], summaries[i].lastAnswer, summaries[i].failuresSinceAnswer});
  }
  return gone;
}

std::string goneBoardLines(const std::vector<GoneBoard>& boards) {
  std::vector<std::array<std::string, 4>> rows;
  std::array<size_t, 3> widths{};
  for (const GoneBoard& board : boards) {
    rows.push_back({std::to_string(board.index + 1),
                    displayText(board.record.whole.fields[NAME_FIELD]),
                    displayText(board.record.whole.fields[ADDRESS_FIELD]), reasonOf(board)});
    for (size_t c = 0; c < widths.size(); ++c)
      widths[c] = std::max(widths[c], width(rows.back()[c]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line = "  ";
    for (size_t c = 0; c < widths.size(); ++c) {
      line += row[c] + std::string(widths[c] - width(row[c]), ' ') + "  ";
    }
    out += line + row[3] + "\n";
  }
  return out;
}

}  // namespace razized
