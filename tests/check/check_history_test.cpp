// The check's results in the history: every board's result kept under the key of its whole
// lines, and a run that cannot keep them still reports, and says so.
#include "check/check_history.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "boards/list_format.h"
#include "check/check_command.h"
#include "check_run.h"
#include "history/history.h"
#include "scripted_host.h"
#include "test_boards.h"

namespace razized {
namespace {

using testing::Behaviour;
using testing::ClosedPort;
using testing::TestBoard;

std::string boardLines(const std::string& name, const std::string& address) {
  return name + "\n2\n" + address + "\n33600\nMystic\nSysop\nTown\n24h\nnote one\nnote two\n";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class CheckHistoryTest : public ::testing::Test {
 protected:
  void writeList(const std::string& bytes) {
    std::ofstream(dir.file(LIST_FILE_NAME), std::ios::binary | std::ios::trunc) << bytes;
  }
  // One run of the command on the list; standard output and error are kept in out and err.
  int check() {
    testing::CheckRun run = testing::runCheck(testing::loopbackCheck(dir.path()));
    out = run.out;
    err = run.err;
    return run.code;
  }
  // What the history knows of each board of the list now, by their whole lines.
  std::vector<CheckSummary> summaries() {
    ListImage image = parseListFile(readAll(dir.file(LIST_FILE_NAME)));
    std::vector<BoardRecord> boards;
    for (const ListRecord& record : image.records) boards.push_back(record.whole);
    HistoryResult<std::unique_ptr<History>> opened = History::openForReading(dir.path());
    EXPECT_TRUE(opened.ok() && opened.value) << (opened.error ? opened.error->message : "");
    if (!opened.value) return {};
    HistoryResult<std::vector<CheckSummary>> read = opened.value->checkSummaries(boards);
    EXPECT_TRUE(read.ok());
    return read.value;
  }

  TempDir dir;
  std::string out;
  std::string err;
};

TEST_F(CheckHistoryTest, EveryBoardsResultIsKept) {
  TestBoard banner("127.0.0.61", Behaviour::Banner);
  ClosedPort closed("127.0.0.62");
  writeList(boardLines("Banner BBS", banner.hostPort()) +
            boardLines("Closed BBS", closed.hostPort()) + boardLines("Dial BBS", "555-555-0142"));
  ASSERT_EQ(check(), 0) << err;
  EXPECT_EQ(err, "");
  std::vector<CheckSummary> states = summaries();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(boardState(states[0], 30), BoardState::Up);
  EXPECT_EQ(states[0].checks, 1);
  EXPECT_TRUE(states[0].lastAnswer);
  EXPECT_EQ(boardState(states[1], 30), BoardState::Down);
  EXPECT_EQ(states[1].failuresSinceAnswer, 1);
  EXPECT_FALSE(states[1].lastAnswer);
  EXPECT_EQ(boardState(states[2], 30), BoardState::NotCheckable);

  // A second run adds a row for each board.
  ASSERT_EQ(check(), 0) << err;
  states = summaries();
  EXPECT_EQ(states[0].checks, 2);
  EXPECT_EQ(states[1].failuresSinceAnswer, 2);
  EXPECT_EQ(states[2].notChecked, 2);
}

TEST_F(CheckHistoryTest, ABoardWhoseAddressChangesStartsAfresh) {
  // The ports differ only past what the door keeps of the address line: the history tells
  // them apart all the same.
  ClosedPort first("127.0.0.63");
  ClosedPort second("127.0.0.63");
  // A board that answers: a run in which every board failed would count for none.
  TestBoard banner("127.0.0.65", Behaviour::Banner);
  const std::string answers = boardLines("Banner BBS", banner.hostPort());
  std::string name = "Moving BBS";
  writeList(boardLines(name, "telnet://" + first.hostPort()) + answers);
  ASSERT_EQ(check(), 0) << err;
  ASSERT_EQ(summaries()[0].failuresSinceAnswer, 1);
  writeList(boardLines(name, "telnet://" + second.hostPort()) + answers);
  EXPECT_EQ(summaries()[0].checks, 0);
  ASSERT_EQ(check(), 0) << err;
  EXPECT_EQ(summaries()[0].checks, 1);
}

TEST_F(CheckHistoryTest, AHistoryThatCannotBeWrittenLeavesTheReportWholeAndSaysSo) {
  TestBoard banner("127.0.0.64", Behaviour::Banner);
  writeList(boardLines("Banner BBS", banner.hostPort()));
  const std::string notADatabase = "this is no database, and must stay as it is\n";
  std::ofstream(dir.file("razized.db"), std::ios::binary) << notADatabase;
  EXPECT_EQ(check(), EXIT_HISTORY);
  EXPECT_NE(out.find("answered\tBanner BBS"), std::string::npos) << out;
  EXPECT_NE(err.find("the results were not kept"), std::string::npos) << err;
  EXPECT_NE(err.find("razized.db"), std::string::npos) << err;
  EXPECT_EQ(readAll(dir.file("razized.db")), notADatabase);
}

struct VerdictCase {
  CheckOutcome outcome;
  CheckVerdict verdict;
};

struct OutageCase {
  const char* name;
  std::vector<CheckVerdict> run;
  bool outage;  // every board checked failed: the failures are marked so
};

void PrintTo(const OutageCase& c, std::ostream* os) {
  *os << c.name;
}

class OutageRuns : public ::testing::TestWithParam<OutageCase> {};

TEST_P(OutageRuns, AreThoseInWhichEveryBoardCheckedFailed) {
  const OutageCase& c = GetParam();
  std::vector<CheckRecord> records;
  for (CheckVerdict verdict : c.run) {
    CheckRecord record;
    record.verdict = verdict;
    records.push_back(record);
  }
  EXPECT_EQ(markOutage(records), c.outage);
  for (const CheckRecord& record : records) {
    EXPECT_EQ(record.outage, c.outage && record.verdict == CheckVerdict::Failed);
  }
}

constexpr CheckVerdict ANSWERED = CheckVerdict::Answered;
constexpr CheckVerdict FAILED = CheckVerdict::Failed;
constexpr CheckVerdict PASSED_BY = CheckVerdict::NotChecked;

INSTANTIATE_TEST_SUITE_P(
    Runs, OutageRuns,
    ::testing::Values(OutageCase{"EveryBoardFailed", {FAILED, FAILED, FAILED}, true},
                      OutageCase{"EveryBoardCheckedFailed", {PASSED_BY, FAILED, PASSED_BY}, true},
                      OutageCase{"OneAnswered", {FAILED, ANSWERED, FAILED}, false},
                      OutageCase{"NoneChecked", {PASSED_BY, PASSED_BY}, false},
                      OutageCase{"NoBoards", {}, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CheckRecordOf, EachOutcomeHasItsVerdictAndEverythingFound) {
  constexpr VerdictCase CASES[] = {
      {CheckOutcome::Answered, CheckVerdict::Answered},
      {CheckOutcome::Silent, CheckVerdict::Failed},
      {CheckOutcome::Refused, CheckVerdict::Failed},
      {CheckOutcome::TimedOut, CheckVerdict::Failed},
      {CheckOutcome::Unreachable, CheckVerdict::Failed},
      {CheckOutcome::NoSuchHost, CheckVerdict::Failed},
      {CheckOutcome::NotChecked, CheckVerdict::NotChecked},
  };
  for (const VerdictCase& c : CASES) {
    CheckResult result;
    result.board.fields[0] = "Name";
    result.outcome = c.outcome;
    result.checkedAt = 1'700'000'000;
    result.address = "127.0.0.9";
    result.connectMicros = c.outcome == CheckOutcome::Answered ? 1234 : -1;
    result.firstLine = "Hello";
    result.detail = "why";
    CheckRecord record = checkRecordOf(result);
    SCOPED_TRACE(std::string(outcomeName(c.outcome)));
    EXPECT_EQ(record.verdict, c.verdict);
    EXPECT_EQ(record.outcome, outcomeName(c.outcome));
    EXPECT_EQ(record.board, result.board);
    EXPECT_EQ(record.at, 1'700'000'000);
    EXPECT_EQ(record.connectedTo, "127.0.0.9");
    EXPECT_EQ(record.connectMicros.has_value(), c.outcome == CheckOutcome::Answered);
    EXPECT_EQ(record.firstLine, "Hello");
    EXPECT_EQ(record.detail, "why");
  }
}

}  // namespace
}  // namespace razized
