// The check's report: counts, the progress line, the plain lines, the table and the summary.
#include "check/check_report.h"

#include <algorithm>
#include <cstdio>

#include "charset/charset.h"
#include "model/address.h"
#include "model/board_text.h"

namespace razized {

namespace {

constexpr size_t NAME_COLUMN_MAX = 25;
constexpr size_t ADDRESS_COLUMN_MAX = 30;
// A column cut to fit the terminal keeps this many characters at least.
constexpr size_t COLUMN_LEAST = 8;
constexpr const char* COLUMN_GAP = "  ";

// Code points of UTF-8 text; every character the report shows takes one column.
size_t columns(const std::string& text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The first n characters of UTF-8 text.
std::string cut(const std::string& text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) {
      return text.substr(0, i);
    }
  }
  return text;
}

std::string pad(const std::string& text, size_t width) {
  size_t have = columns(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

std::string millis(int64_t micros) {
  if (micros < 0) return "";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(micros) / 1000.0);
  return buffer;
}

std::string elapsed(int64_t micros) {
  int64_t total = (micros + 500'000) / 1'000'000;
  if (total < 60) return std::to_string(total) + " s";
  return std::to_string(total / 60) + " min " + std::to_string(total % 60) + " s";
}

std::string boardName(const CheckResult& result) {
  return displayText(result.board.fields[0]);
}

// Where the board is: host:port when the field held an address, else the field itself.
std::string whereText(const CheckResult& result) {
  if (!result.host.empty()) return hostPortText(result.host, result.port);
  return displayText(result.addressField);
}

// The first line for a board that answered (or what cut it short), the reason otherwise.
std::string answerText(const CheckResult& result) {
  if (result.outcome == CheckOutcome::Answered) {
    if (!result.firstLine.empty()) return result.firstLine;
    return result.detail.empty() ? "(no text)" : "(" + result.detail + ")";
  }
  return result.detail;
}

std::string stateText(const CheckResult& result) {
  return std::string(outcomeName(result.outcome));
}

}  // namespace

size_t CheckCounts::done() const {
  size_t sum = 0;
  for (size_t n : byOutcome) sum += n;
  return sum;
}

size_t CheckCounts::failed() const {
  size_t sum = 0;
  for (int i = 0; i < CHECK_OUTCOME_COUNT; ++i) {
    if (outcomeFailed(static_cast<CheckOutcome>(i))) sum += byOutcome[i];
  }
  return sum;
}

std::string progressLine(const CheckCounts& counts) {
  return "checked " + std::to_string(counts.done()) + " of " + std::to_string(counts.total) + ": " +
         std::to_string(counts.of(CheckOutcome::Answered)) + " answered, " +
         std::to_string(counts.failed()) + " failed, " +
         std::to_string(counts.of(CheckOutcome::NotChecked)) + " not checked, " +
         std::to_string(counts.total - std::min(counts.total, counts.done())) + " left";
}

std::string summaryLine(const CheckCounts& counts, int64_t elapsedMicros) {
  std::string line = boardsText(counts.done()) + " in " + elapsed(elapsedMicros) + ": " +
                     std::to_string(counts.of(CheckOutcome::Answered)) + " answered, " +
                     std::to_string(counts.failed()) + " failed";
  std::string parts;
  for (int i = 0; i < CHECK_OUTCOME_COUNT; ++i) {
    auto outcome = static_cast<CheckOutcome>(i);
    if (!outcomeFailed(outcome) || counts.of(outcome) == 0) continue;
    if (!parts.empty()) parts += ", ";
    parts += std::to_string(counts.of(outcome)) + " " + std::string(outcomeName(outcome));
  }
  if (!parts.empty()) line += " (" + parts + ")";
  line += ", " + std::to_string(counts.of(CheckOutcome::NotChecked)) + " not checked";
  if (counts.privateRefused > 0) {
    line += " (" + std::to_string(counts.privateRefused) +
            " on this machine or a private network: --allow-private checks them)";
  }
  return line;
}

std::string plainLine(const CheckResult& result) {
  return std::to_string(result.position) + "\t" + stateText(result) + "\t" + boardName(result) +
         "\t" + whereText(result) + "\t" + result.address + "\t" + millis(result.connectMicros) +
         "\t" + answerText(result);
}

std::string resultTable(std::vector<CheckResult> results, size_t width) {
  std::stable_sort(results.begin(), results.end(), [](const CheckResult& a, const CheckResult& b) {
    if (a.outcome != b.outcome) return a.outcome < b.outcome;
    return a.position < b.position;
  });
  using Row = std::array<std::string, 6>;
  std::vector<Row> rows;
  rows.push_back({"state", "#", "board", "address", "connect", "first line or reason"});
  for (const CheckResult& r : results) {
    std::string connect = r.connectMicros >= 0 ? millis(r.connectMicros) + " ms" : "";
    rows.push_back({stateText(r), std::to_string(r.position), cut(boardName(r), NAME_COLUMN_MAX),
                    cut(whereText(r), ADDRESS_COLUMN_MAX), connect, answerText(r)});
  }
  std::vector<size_t> widths(6, 0);
  for (const Row& row : rows) {
    for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], columns(row[c]));
  }
  // The state, the number, the name and the connect time stay whole; the address and the last
  // column are cut to fit the terminal.
  widths = fitColumns(widths, {false, false, false, true, false, true}, 2, width, COLUMN_LEAST);
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (size_t c = 0; c + 1 < widths.size(); ++c) {
      // The board number is aligned right, the rest left.
      std::string text = cutText(row[c], widths[c]);
      std::string cell =
          c == 1 ? std::string(widths[c] - columns(text), ' ') + text : pad(text, widths[c]);
      line += cell + COLUMN_GAP;
    }
    line += cutText(row[5], widths[5]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string displayText(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    appendUtf8(out, cp437ToUnicode(byte));
  }
  return out;
}

CheckReport::CheckReport(std::FILE* out, bool terminal, size_t total, size_t width)
    : out_(out), terminal_(terminal), width_(width) {
  counts_.total = total;
  if (terminal_) drawProgress();
}

void CheckReport::started(const CheckTarget& target) {
  running_[nextStart_++] = target.position;
  names_[target.position] = displayText(target.board.fields[0]);
  if (terminal_) drawProgress();
}

void CheckReport::finished(const CheckResult& result) {
  counts_.add(result.outcome);
  if (result.privateRefused) ++counts_.privateRefused;
  for (auto it = running_.begin(); it != running_.end(); ++it) {
    if (it->second == result.position) {
      running_.erase(it);
      break;
    }
  }
  if (terminal_) {
    results_.push_back(result);
    drawProgress();
    return;
  }
  waiting_.emplace(result.position, result);
  while (!waiting_.empty() && waiting_.begin()->first <= nextPosition_) {
    std::fprintf(out_, "%s\n", plainLine(waiting_.begin()->second).c_str());
    nextPosition_ = waiting_.begin()->first + 1;
    waiting_.erase(waiting_.begin());
  }
  std::fflush(out_);
}

void CheckReport::drawProgress() {
  std::string line = progressLine(counts_);
  // The board started first of those still being checked is the one waited on longest.
  if (!running_.empty() && counts_.done() < counts_.total) {
    line += "; waiting longest on \"" + names_[running_.begin()->second] + "\"";
  }
  if (width_ > 1 && columns(line) >= width_) line = cut(line, width_ - 1);
  size_t now = columns(line);
  // Spaces over what is left of a longer line before it: no terminal sequence needed.
  if (now < progressWidth_) line += std::string(progressWidth_ - now, ' ');
  progressWidth_ = now;
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
}

void CheckReport::finish(int64_t elapsedMicros, bool stopped) {
  if (!terminal_) {
    for (const auto& [position, result] : waiting_) {
      std::fprintf(out_, "%s\n", plainLine(result).c_str());
    }
    waiting_.clear();
    std::fflush(out_);
    return;
  }
  std::fprintf(out_, "\r%s\r", std::string(progressWidth_, ' ').c_str());
  std::fputs(resultTable(results_, width_).c_str(), out_);
  std::string summary = summaryLine(counts_, elapsedMicros);
  if (stopped) {
    summary += "; stopped with " + std::to_string(counts_.total - counts_.done()) + " left";
  }
  std::fprintf(out_, "%s\n", summary.c_str());
  std::fflush(out_);
}

}  // namespace razized
