// The info screen's line about a board's checks: the words on a table of summaries and days,
// and the real host reading them from a history beside the list, only with --show-checks.
#include "runtime/check_lines.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "boards/list_format.h"
#include "history/history.h"
#include "runtime/runtime_host.h"
#include "scripted_host.h"
#include "test_line.h"
#include "time_zone.h"

namespace razized {
namespace {

constexpr int64_t DAY = SECONDS_PER_DAY;
constexpr int64_t NOW = 1'714'564'800 + 10 * 3600;  // 2024-05-01 22:00 UTC

// The tests count days in UTC, whatever zone the machine is in.
class UtcZone : public ::testing::Test {
 protected:
  ScopedTimeZone utc_{"UTC"};
};

CheckSummary answeredAt(int64_t at) {
  CheckSummary summary;
  summary.checks = 3;
  summary.lastAnswer = at;
  return summary;
}

CheckSummary failingSince(std::optional<int64_t> lastAnswer, int64_t firstFailure, int failures) {
  CheckSummary summary;
  summary.checks = failures + (lastAnswer ? 1 : 0);
  summary.lastAnswer = lastAnswer;
  summary.failuresSinceAnswer = failures;
  summary.firstFailure = firstFailure;
  summary.lastFailure = NOW - 3600;
  return summary;
}

struct LineCase {
  const char* name;
  CheckSummary summary;
  std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.line << "\"";
}

class CheckLineTextTest : public UtcZone, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CheckLineTextTest, SaysWhatTheChecksFound) {
  EXPECT_EQ(checkLineText(GetParam().summary, NOW), GetParam().line);
}

CheckSummary notCheckable() {
  CheckSummary summary;
  summary.notChecked = 4;
  return summary;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheckLineTextTest,
    ::testing::Values(
        LineCase{"NeverChecked", CheckSummary{}, ""}, LineCase{"NotCheckable", notCheckable(), ""},
        LineCase{"AnsweredThisMorning", answeredAt(NOW - 20 * 3600), "answered today"},
        // 23:30 the day before is yesterday, however few hours ago.
        LineCase{"AnsweredLastNight", answeredAt(NOW - 22 * 3600 - 1800), "answered 1 day ago"},
        LineCase{"AnsweredDaysAgo", answeredAt(NOW - 3 * DAY), "answered 3 days ago"},
        LineCase{"AnsweredInTheFuture", answeredAt(NOW + DAY), "answered today"},
        LineCase{"FailedSinceItAnsweredToday", failingSince(NOW - 7200, NOW - 3600, 1),
                 "no answer at the last check"},
        LineCase{"FailedSinceYesterday", failingSince(NOW - DAY, NOW - 3600, 1),
                 "no answer for 1 day"},
        LineCase{"FailedForTwelveDays", failingSince(NOW - 12 * DAY, NOW - 11 * DAY, 12),
                 "no answer for 12 days"},
        // Never answered: counted from the first failed check.
        LineCase{"NeverAnswered", failingSince(std::nullopt, NOW - 5 * DAY, 6),
                 "no answer for 5 days"}),
    [](const auto& param) { return std::string(param.param.name); });

std::string boardLines(const BoardRecord& board) {
  std::string text;
  for (const std::string& field : board.fields) text += field + "\n";
  return text;
}

// The real host over a list with a history: the door's boards hold their fields cut.
class HostCheckLineTest : public UtcZone {
 protected:
  void SetUp() override {
    // The address is longer than the door keeps of it: the history knows the whole line.
    longBoard.fields = {"Far Harbor", "2",      "telnet://far.harbor.example.org:2323",
                        "33600",      "Mystic", "Sysop",
                        "Town",       "24h",    "one",
                        "two"};
    shortBoard.fields = {"Near Shore", "1", "near.example", "", "", "", "", "", "", ""};
    std::ofstream(dir.file("RAZIZED.DAT"), std::ios::binary)
        << boardLines(longBoard) + boardLines(shortBoard);
    auto opened = History::open(dir.path(), HistoryUse::Command);
    ASSERT_TRUE(opened.ok()) << opened.error->message;
    CheckRecord answered;
    answered.board = longBoard;
    answered.at = NOW - 3 * DAY;
    answered.verdict = CheckVerdict::Answered;
    CheckRecord failed;
    failed.board = shortBoard;
    failed.at = NOW - 12 * DAY;
    failed.verdict = CheckVerdict::Failed;
    ASSERT_TRUE(opened.value->recordChecks({answered, failed}).ok());
  }
  // The fields as the door's table holds them after loading the list.
  HostBoardFields doorFields(size_t index) {
    std::ifstream in(dir.file("RAZIZED.DAT"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return parseListFile(bytes.str()).records.at(index).board.fields;
  }
  std::unique_ptr<RuntimeHost> host(bool showChecks) {
    HostSettings settings;
    settings.directory = dir.path();
    settings.showChecks = showChecks;
    settings.wallClock = [] { return NOW; };
    return std::make_unique<RuntimeHost>(line, settings, logger);
  }

  TempDir dir;
  TestLine line;
  Logger logger{1};
  BoardRecord longBoard;
  BoardRecord shortBoard;
};

TEST_F(HostCheckLineTest, WithShowChecksTheHistorySaysWhenEachBoardAnswered) {
  ASSERT_NE(doorFields(0), longBoard.fields);  // the door holds less of the address
  auto shown = host(true);
  EXPECT_EQ(shown->checkLine(doorFields(0)), "answered 3 days ago");
  EXPECT_EQ(shown->checkLine(doorFields(1)), "no answer for 12 days");
  HostBoardFields unknown = doorFields(1);
  unknown[0] = "Never Seen";
  EXPECT_EQ(shown->checkLine(unknown), "");
}

TEST_F(HostCheckLineTest, WithoutShowChecksNothingIsSaid) {
  auto plain = host(false);
  EXPECT_EQ(plain->checkLine(doorFields(0)), "");
  EXPECT_EQ(plain->checkLine(doorFields(1)), "");
}

TEST_F(HostCheckLineTest, AHistoryThatCannotBeReadSaysNothingAndIsLoggedOnce) {
  std::string error;
  ASSERT_TRUE(logger.open(dir.file("razized.log"), error)) << error;
  for (const char* name : {"razized.db", "razized.db-wal", "razized.db-shm"}) {
    std::remove(dir.file(name).c_str());
  }
  std::ofstream(dir.file("razized.db"), std::ios::binary) << "no database at all\n";
  auto shown = host(true);
  EXPECT_EQ(shown->checkLine(doorFields(0)), "");
  EXPECT_EQ(shown->checkLine(doorFields(1)), "");
  std::ifstream in(dir.file("razized.log"));
  std::stringstream log;
  log << in.rdbuf();
  std::string text = log.str();
  size_t first = text.find("the checks cannot be shown");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("the checks cannot be shown", first + 1), std::string::npos) << text;
}

}  // namespace
}  // namespace razized
