// The check's report: plain lines in list order, the progress line, the table sorted by state,
// and the summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "model/board_text.h"

namespace razized {
namespace {

CheckResult result(int position, CheckOutcome outcome, const std::string& name,
                   const std::string& detail = "", const std::string& firstLine = "") {
  CheckResult r;
  r.position = position;
  r.board.fields[0] = name;
  r.outcome = outcome;
  r.detail = detail;
  r.firstLine = firstLine;
  if (outcome != CheckOutcome::NotChecked) {
    r.host = "bbs" + std::to_string(position) + ".example.org";
    r.port = 23;
    r.address = "198.51.100." + std::to_string(position);
  }
  // Only these two outcomes had a connection, so only they carry a connect time; 12'345
  // microseconds prints as 12.3 milliseconds.
  if (outcome == CheckOutcome::Answered || outcome == CheckOutcome::Silent) {
    r.connectMicros = 12'345;
  }
  return r;
}

// Captures what a report writes.
class Captured {
 public:
  Captured() : file_(open_memstream(&buffer_, &size_)) {}
  // The stream is closed first because closing may still write to the buffer; the buffer itself
  // belongs to the caller of open_memstream and is freed after that.
  ~Captured() {
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* file() { return file_; }
  // buffer_ and size_ are up to date only after a flush, and a later write may move the buffer, so
  // the text is handed out as a copy.
  std::string text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  // Members are initialised in the order declared. These two must stay above file_, or their
  // initialisers would run after open_memstream had been given their addresses.
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// Byte 0x82 is é in code page 437 and comes out as UTF-8. The tab inside "Dial\tUp" is dropped,
// since it would add a column. A board not checked leaves its address and time columns empty but
// keeps their tabs, so every line has seven fields.
TEST(PlainLine, HoldsEveryFieldTabSeparated) {
  CheckResult answered = result(3, CheckOutcome::Answered, "Caf\x82 BBS", "", "Welcome to Café");
  EXPECT_EQ(plainLine(answered),
            "3\tanswered\tCafé BBS\tbbs3.example.org:23\t198.51.100.3\t12.3\tWelcome to Café");
  CheckResult phone = result(7, CheckOutcome::NotChecked, "Dial\tUp", "a phone number");
  phone.addressField = "555-555-0142";
  EXPECT_EQ(plainLine(phone), "7\tnot checked\tDialUp\t555-555-0142\t\t\ta phone number");
  CheckResult silent = result(9, CheckOutcome::Silent, "Quiet", "sent nothing within 5 s");
  EXPECT_EQ(plainLine(silent),
            "9\taccepted but silent\tQuiet\tbbs9.example.org:23\t"
            "198.51.100.9\t12.3\tsent nothing within 5 s");
}

TEST(Report, PlainLinesComeInListOrderAsSoonAsTheyCan) {
  Captured out;
  CheckReport report(out.file(), false, 3, 80);
  // Board 2 ends first and is held back; when board 1 ends, both lines come out, 1 before 2.
  report.finished(result(2, CheckOutcome::Refused, "Two", "connection refused"));
  EXPECT_EQ(out.text(), "");
  report.finished(result(1, CheckOutcome::Answered, "One", "", "Hi"));
  EXPECT_EQ(out.text(),
            plainLine(result(1, CheckOutcome::Answered, "One", "", "Hi")) + "\n" +
                plainLine(result(2, CheckOutcome::Refused, "Two", "connection refused")) + "\n");
  report.finished(result(3, CheckOutcome::NoSuchHost, "Three", "Name or service not known"));
  report.finish(1'000'000, false);
  std::string text = out.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  // Away from a terminal the output holds no progress line, which would need a carriage return,
  // and no escape sequences.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find("\x1b"), std::string::npos);
}

TEST(Report, AStoppedRunStillPrintsWhatEnded) {
  Captured out;
  CheckReport report(out.file(), false, 3, 80);
  report.finished(result(3, CheckOutcome::Refused, "Three", "connection refused"));
  report.finish(1'000'000, true);
  EXPECT_EQ(out.text(),
            plainLine(result(3, CheckOutcome::Refused, "Three", "connection refused")) + "\n");
}

TEST(Report, OnATerminalAProgressLineThenTheTableAndSummary) {
  Captured out;
  CheckReport report(out.file(), true, 3, 100);
  // The constructor already draws the first progress line, before a board has ended.
  EXPECT_EQ(out.text(), "\rchecked 0 of 3: 0 answered, 0 failed, 0 not checked, 3 left");
  report.finished(result(2, CheckOutcome::TimedOut, "Two", "no connection within 10 s"));
  report.finished(result(1, CheckOutcome::Answered, "One", "", "Hi"));
  report.finished(result(3, CheckOutcome::NotChecked, "Three", "no address"));
  std::string progress = out.text();
  EXPECT_NE(progress.find("\rchecked 2 of 3: 1 answered, 1 failed, 0 not checked, 1 left"),
            std::string::npos);
  EXPECT_NE(progress.find("\rchecked 3 of 3: 1 answered, 1 failed, 1 not checked, 0 left"),
            std::string::npos);
  // 161'000'000 microseconds are 161 seconds, shown as 2 min 41 s.
  report.finish(161'000'000, false);
  std::string all = out.text();
  std::string after = all.substr(progress.size());
  // The last progress line is blanked out before the table.
  std::string last = "checked 3 of 3: 1 answered, 1 failed, 1 not checked, 0 left";
  // A carriage return goes back to the start of the line, as many spaces as the line was long
  // cover it, and a second return puts the table's heading at the left edge.
  EXPECT_EQ(after.find("\r" + std::string(last.size(), ' ') + "\rstate"), 0u) << after;
  EXPECT_NE(after.find("3 boards in 2 min 41 s: 1 answered, 1 failed (1 timed out), 1 not checked"),
            std::string::npos)
      << after;
}

// The states come in the order answered, silent, refused, no such host, not checked; the two
// answered boards, 3 and 5, keep their order by number.
TEST(Table, IsSortedByStateThenBoardNumber) {
  std::vector<CheckResult> results = {
      result(1, CheckOutcome::NotChecked, "Phone", "a phone number"),
      result(2, CheckOutcome::Refused, "Shut", "connection refused"),
      result(3, CheckOutcome::Answered, "Alive", "", "Welcome"),
      result(4, CheckOutcome::Silent, "Mute", "sent nothing within 5 s"),
      result(5, CheckOutcome::Answered, "Also Alive", "", "Hello"),
      result(6, CheckOutcome::NoSuchHost, "Gone", "Name or service not known"),
  };
  std::string table = resultTable(results, 120);
  std::vector<std::string> order = {"state", "Alive", "Also Alive", "Mute",
                                    "Shut",  "Gone",  "Phone"};
  size_t at = 0;
  for (const std::string& name : order) {
    // Each search starts where the last name was found, so a name that stands too early in the
    // table is not found and the test fails.
    size_t found = table.find(name, at);
    ASSERT_NE(found, std::string::npos) << name << " after " << at << " in\n" << table;
    at = found;
  }
  EXPECT_NE(table.find("12.3 ms"), std::string::npos);
  EXPECT_NE(table.find("bbs3.example.org:23"), std::string::npos);
}

// The table was about 100 columns wide and wrapped mid-word in 80.
TEST(Table, FitsTheWidthWithTheNumberStateAndNameWhole) {
  std::string longLine(80, 'w');
  std::string name = "A Name Of 25 Characters!!";
  for (size_t width : {70u, 80u, 90u}) {
    CheckResult r = result(117, CheckOutcome::Answered, name, "", longLine);
    r.host = "a-rather-long-host-name.example.org";
    std::string table = resultTable({r}, width);
    // The first line is the heading; the board's row is the second.
    size_t second = table.find('\n') + 1;
    std::string row = table.substr(second, table.find('\n', second) - second);
    // Width is counted in characters, not bytes: the ellipsis is one character but three bytes in
    // UTF-8.
    EXPECT_LE(characterCount(row), width) << row;
    EXPECT_NE(row.find("answered"), std::string::npos) << row;
    EXPECT_NE(row.find("117"), std::string::npos) << row;
    EXPECT_NE(row.find(name), std::string::npos) << row;
    EXPECT_NE(row.find("\u2026"), std::string::npos) << row;  // what was cut says so
    // Every line is measured, the heading too. The loop counts on the last line ending in a
    // newline as well.
    for (size_t at = 0, end; at < table.size(); at = end + 1) {
      end = table.find('\n', at);
      EXPECT_LE(characterCount(table.substr(at, end - at)), width) << table;
    }
  }
  // Room enough: nothing is cut.
  EXPECT_NE(resultTable({result(1, CheckOutcome::Answered, "A", "", longLine)}, 200).find(longLine),
            std::string::npos);
}

// The board named is the earliest started one that has not ended. With all three running that is
// Dune BBS; once it ends it is Arrakis, and Caladan's end changes only the count, from 2 left to
// 1. The captured text keeps every progress line drawn, so all three can be looked for at the end.
TEST(Report, TheProgressLineNamesTheBoardWaitedOnLongest) {
  Captured out;
  CheckReport report(out.file(), true, 3, 100);
  auto target = [](int position, const std::string& name) {
    CheckTarget t;
    t.position = position;
    t.board.fields[0] = name;
    return t;
  };
  report.started(target(1, "Dune BBS"));
  report.started(target(2, "Arrakis"));
  report.started(target(3, "Caladan"));
  report.finished(result(1, CheckOutcome::Answered, "Dune BBS", "", "Hi"));
  report.finished(result(3, CheckOutcome::Answered, "Caladan", "", "Hi"));
  std::string text = out.text();
  EXPECT_NE(text.find("1 left; waiting longest on \"Arrakis\""), std::string::npos) << text;
  EXPECT_NE(text.find("2 left; waiting longest on \"Arrakis\""), std::string::npos) << text;
  EXPECT_NE(text.find("3 left; waiting longest on \"Dune BBS\""), std::string::npos) << text;
}

TEST(Summary, SaysThatAllowPrivateChecksTheBoardsRefusedAsPrivate) {
  CheckCounts counts;
  counts.total = 3;
  counts.add(CheckOutcome::NotChecked);
  counts.add(CheckOutcome::NotChecked);
  counts.add(CheckOutcome::NotChecked);
  // add() is told only the outcome, so the number refused as private is set separately; it is a
  // part of the three not checked, not an addition to them.
  counts.privateRefused = 2;
  EXPECT_EQ(summaryLine(counts, 1'000'000),
            "3 boards in 1 s: 0 answered, 0 failed, 3 not checked (2 on this machine or a private "
            "network: --allow-private checks them)");
  counts.privateRefused = 0;
  EXPECT_EQ(summaryLine(counts, 1'000'000).find("--allow-private"), std::string::npos);
}

TEST(Summary, ListsOnlyTheFailuresThatHappened) {
  CheckCounts counts;
  counts.total = 4;
  counts.add(CheckOutcome::Answered);
  counts.add(CheckOutcome::Silent);
  counts.add(CheckOutcome::Silent);
  counts.add(CheckOutcome::Unreachable);
  // Silent boards count as failed although they accepted the connection: 2 silent and 1
  // unreachable make 3 failed. The 4.4 seconds are shown as 4.
  EXPECT_EQ(summaryLine(counts, 4'400'000),
            "4 boards in 4 s: 1 answered, 3 failed (2 accepted but silent, 1 unreachable), "
            "0 not checked");
  // With no failures the brackets are left out altogether.
  CheckCounts none;
  EXPECT_EQ(summaryLine(none, 0), "0 boards in 0 s: 0 answered, 0 failed, 0 not checked");
}

}  // namespace
}  // namespace razized
