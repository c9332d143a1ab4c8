// The info screen's line about a board's checks, from the history.
#include "runtime/check_lines.h"

#include <ctime>

#include "boards/list_file.h"
#include "boards/list_format.h"
#include "files/files.h"
#include "history/history.h"

namespace razized {

namespace {

// The local calendar day of a time, as a count of days.
int64_t localDay(int64_t at) {
  // Takes the date on the local clock and counts it as if it were UTC, where every day has 86400
  // seconds. Days of 23 or 25 hours at a clock change so count as one, and 23:30 to 00:30 is one
  // day although only an hour passed.
  std::time_t when = static_cast<std::time_t>(at);
  std::tm parts{};
  // Without a local date the UTC day has to do.
  if (localtime_r(&when, &parts) == nullptr) return at / SECONDS_PER_DAY;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = 0;
  return static_cast<int64_t>(timegm(&parts)) / SECONDS_PER_DAY;
}

// Calendar days from then to now; never less than 0, should the clock have gone back.
int64_t daysSince(int64_t then, int64_t now) {
  int64_t days = localDay(now) - localDay(then);
  return days < 0 ? 0 : days;
}

std::string daysText(int64_t days) {
  return std::to_string(days) + (days == 1 ? " day" : " days");
}

}  // namespace

std::string checkLineText(const CheckSummary& summary, int64_t now) {
  switch (boardState(summary, 1)) {
    case BoardState::NeverChecked:
    case BoardState::NotCheckable:
      return "";
    case BoardState::Up: {
      int64_t days = summary.lastAnswer ? daysSince(*summary.lastAnswer, now) : 0;
      return days == 0 ? "answered today" : "answered " + daysText(days) + " ago";
    }
    case BoardState::Down:
    case BoardState::Gone:
      break;
  }
  // A board that never answered is counted from its first failure: 12 calendar days after it, the
  // text is "no answer for 12 days". A failure of today, or neither time known, gives 0 and the
  // wording without a number.
  std::optional<int64_t> since = summary.lastAnswer ? summary.lastAnswer : summary.firstFailure;
  int64_t days = since ? daysSince(*since, now) : 0;
  return days == 0 ? "no answer at the last check" : "no answer for " + daysText(days);
}

BoardRecord wholeLinesOf(const std::string& directory, const BoardRecord& board) {
  std::string bytes, error;
  // The file is read anew on each call, so changes by other nodes are seen. If it cannot be read,
  // the board is returned as given and no error is reported.
  if (readRegularFile(joinPath(directory, LIST_FILE_NAME), LIST_FILE_MAX_BYTES, bytes, error) !=
      ReadResult::Ok) {
    return board;
  }
  ListImage image = parseListFile(bytes);
  std::optional<size_t> found = findRecord(image, board, 0);
  return found ? image.records[*found].whole : board;
}

CheckLines::CheckLines(std::string directory, std::function<int64_t()> now)
    : directory_(std::move(directory)), now_(std::move(now)) {}

CheckLines::~CheckLines() = default;

std::string CheckLines::lineFor(const HostBoardFields& board, std::string& error) {
  // Opened once and kept for later calls. While there is no history the pointer stays null, so
  // each call looks again and finds one begun meanwhile.
  if (!history_) {
    HistoryResult<std::unique_ptr<History>> opened =
        History::openForReading(directory_, HistoryUse::Door);
    if (!opened.ok()) {
      error = opened.error->message;
      return "";
    }
    if (!opened.value) return "";  // no history yet: no board has been checked
    history_ = std::move(opened.value);
  }
  HistoryResult<std::vector<CheckSummary>> summaries =
      history_->checkSummaries({wholeLinesOf(directory_, BoardRecord{board})});
  // One board was asked about, so exactly one summary must come back before index 0 may be used.
  // An answer of another size carries no error of its own, hence the fixed text.
  if (!summaries.ok() || summaries.value.size() != 1) {
    error = summaries.error ? summaries.error->message : "no summary";
    return "";
  }
  return checkLineText(summaries.value[0], now_());
}

}  // namespace razized
