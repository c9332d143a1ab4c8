// "razized check" end to end: the real program on a list whose boards the test starts on
// loopback addresses; its output to a pipe and to a terminal, its exit codes, a stop by SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boards/list_format.h"
#include "bytes.h"
#include "exits/exit_codes.h"
#include "harness.h"
#include "history/history.h"
#include "history/sqlite_db.h"
#include "scripted_host.h"
#include "test_boards.h"
#include "test_time.h"

namespace razized {
namespace {

using testing::Behaviour;
using testing::ClosedPort;
using testing::TestBoard;

constexpr int RUN_MS = 60'000;  // only a hung program takes this long

std::string boardLines(const std::string& name, const std::string& address) {
  return name + "\n2\n" + address + "\n33600\nMystic\nSysop\nTown\n24h\nnote one\nnote two\n";
}

// The program with its output on pipes.
class PipedProgram {
 public:
  explicit PipedProgram(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      StartOptions options;
      options.args = args;
      execRazized(options);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~PipedProgram() {
    if (!exit_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // Reads until the output holds text or the program's output ends.
  bool waitForOutput(const std::string& text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(timeoutMs));
    while (outText_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !pump(100)) return false;
    }
    return true;
  }
  // Reads both pipes to their end and waits for the exit code.
  std::optional<int> finish(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(timeoutMs));
    while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < end) pump(100);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return outText_; }
  const std::string& err() const { return errText_; }
  // The lines of standard output, each split at its tabs.
  std::vector<std::vector<std::string>> rows() const {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(outText_);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      size_t start = 0;
      for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
      }
      fields.push_back(line.substr(start));
      rows.push_back(fields);
    }
    return rows;
  }

 private:
  bool pump(int timeoutMs) {
    std::vector<pollfd> fds;
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    if (fds.empty()) return false;
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return true;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      std::string& text = p.fd == out_ ? outText_ : errText_;
      if (n > 0) {
        text.append(buffer, static_cast<size_t>(n));
      } else {
        close(p.fd);
        (p.fd == out_ ? out_ : err_) = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outText_;
  std::string errText_;
  std::optional<int> exit_;
};

// The history in dataDir holds a failed check ("refused") of the board of lines on each of
// daysAgo, counted back from now.
void recordFailedChecks(const std::string& dataDir, const std::string& lines,
                        std::initializer_list<int> daysAgo) {
  HistoryResult<std::unique_ptr<History>> opened = History::open(dataDir, HistoryUse::Command);
  ASSERT_TRUE(opened.ok()) << opened.error->message;
  std::vector<CheckRecord> checks;
  int64_t now = std::time(nullptr);
  for (int days : daysAgo) {
    CheckRecord check;
    check.board = parseListFile(lines).records.at(0).whole;
    check.at = now - days * SECONDS_PER_DAY;
    check.verdict = CheckVerdict::Failed;
    check.outcome = "refused";
    checks.push_back(check);
  }
  ASSERT_TRUE(opened.value->recordChecks(checks).ok());
}

TEST(CheckProgram, ALoopbackBoardIsRefusedWithoutAllowPrivate) {
  TempDir dir;
  TestBoard board("127.0.0.41", Behaviour::Banner);
  writeFile(dir.file("RAZIZED.DAT"), boardLines("Loop BBS", board.hostPort()));
  PipedProgram program({"check", "--data", dir.path()});
  EXPECT_EQ(program.finish(RUN_MS), std::optional<int>(0)) << program.err();
  auto rows = program.rows();
  ASSERT_EQ(rows.size(), 1u) << program.out();
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"1", "not checked", "Loop BBS", board.hostPort(),
                                      "127.0.0.41", "", "refused by policy: loopback address"}));
  EXPECT_EQ(board.connections(), 0);
}

TEST(CheckProgram, EveryBoardOfTheListHasALineInListOrder) {
  TempDir dir;
  TestBoard banner("127.0.0.42", Behaviour::Banner);
  TestBoard telnet("127.0.0.43", Behaviour::TelnetFirst);
  ClosedPort closed("127.0.0.44");
  writeFile(dir.file("RAZIZED.DAT"), boardLines("Dial BBS", "555-555-0142") +
                                         boardLines("Banner BBS", banner.hostPort()) +
                                         boardLines("Telnet BBS", "telnet://" + telnet.hostPort()) +
                                         boardLines("Closed BBS", closed.hostPort()) +
                                         boardLines("Mail BBS", "127.0.0.45:25"));
  PipedProgram program({"check", "--data", dir.path(), "--allow-private", "--timeout", "20"});
  EXPECT_EQ(program.finish(RUN_MS), std::optional<int>(0)) << program.err();
  auto rows = program.rows();
  ASSERT_EQ(rows.size(), 5u) << program.out();
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 7u) << program.out();
    EXPECT_EQ(rows[i][0], std::to_string(i + 1));
  }
  EXPECT_EQ(rows[0][1], "not checked");
  EXPECT_EQ(rows[0][6], "a phone number");
  EXPECT_EQ(rows[1][1], "answered");
  EXPECT_EQ(rows[1][6], testing::TEST_BANNER_TEXT);
  EXPECT_EQ(rows[2][1], "answered");
  EXPECT_EQ(rows[2][3], telnet.hostPort());
  EXPECT_EQ(rows[2][6], testing::TEST_BANNER_TEXT);
  EXPECT_EQ(rows[3][1], "refused");
  EXPECT_EQ(rows[4][1], "not checked");
  EXPECT_EQ(rows[4][6], "refused by policy: port 25");
  EXPECT_EQ(program.err(), "");
}

TEST(CheckProgram, OnATerminalShowsTheTableAndSummary) {
  TempDir dir;
  TestBoard banner("127.0.0.46", Behaviour::Banner);
  writeFile(dir.file("RAZIZED.DAT"),
            boardLines("Banner BBS", banner.hostPort()) + boardLines("Dial BBS", "555-555-0100"));
  StartOptions options;
  options.args = {"check", "--data", dir.path(), "--allow-private", "--timeout", "20"};
  options.charset = TerminalCharset::Utf8;
  options.env = {"LC_ALL=C.UTF-8"};
  auto program = DoorProcess::inPty(options);
  ASSERT_TRUE(program->waitForText("2 boards in", RUN_MS)) << program->screen().text();
  EXPECT_EQ(program->waitExit(RUN_MS), std::optional<int>(0));
  const VtScreen& screen = program->screen();
  std::string text = screen.text();
  EXPECT_NE(text.find("1 answered, 0 failed, 1 not checked"), std::string::npos) << text;
  EXPECT_NE(text.find(testing::TEST_BANNER_TEXT), std::string::npos) << text;
  // The table: answered before not checked, under a heading row.
  size_t heading = text.find("state");
  size_t answered = text.find("answered  ");
  size_t notChecked = text.find("not checked  ");
  ASSERT_NE(heading, std::string::npos) << text;
  EXPECT_LT(heading, answered) << text;
  EXPECT_LT(answered, notChecked) << text;
  // The progress line was drawn in place and then cleared.
  EXPECT_NE(program->output().find("\rchecked 1 of 2"), std::string::npos);
  EXPECT_EQ(text.find("left"), std::string::npos) << text;
}

TEST(CheckProgram, SigtermStopsTheRun) {
  TempDir dir;
  TestBoard silent("127.0.0.47", Behaviour::Silent);
  writeFile(dir.file("RAZIZED.DAT"),
            boardLines("Dial BBS", "555-555-0100") + boardLines("Silent BBS", silent.hostPort()));
  PipedProgram program({"check", "--data", dir.path(), "--allow-private", "--timeout", "120"});
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(RUN_MS);
  while (silent.connections() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(silent.connections(), 1);
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.finish(RUN_MS), std::optional<int>(EXIT_HUNG_UP));
  auto rows = program.rows();
  ASSERT_EQ(rows.size(), 1u) << program.out();
  EXPECT_EQ(rows[0][1], "not checked");
}

struct ExitCase {
  const char* name;
  std::vector<std::string> args;  // after "check --data DIR"
  const char* listBytes;          // nullptr: no list file; "/": a directory in its place
  int exitCode;
  const char* message;  // in standard error
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CheckExit, SaysWhyWithItsCode) {
  TempDir dir;
  const ExitCase& c = GetParam();
  if (c.listBytes != nullptr && std::string(c.listBytes) == "/") {
    ASSERT_EQ(mkdir(dir.file("RAZIZED.DAT").c_str(), 0755), 0);
  } else if (c.listBytes != nullptr) {
    writeFile(dir.file("RAZIZED.DAT"), c.listBytes);
  }
  std::vector<std::string> args = {"check", "--data", dir.path()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  PipedProgram program(args);
  EXPECT_EQ(program.finish(RUN_MS), std::optional<int>(c.exitCode)) << program.err();
  EXPECT_NE(program.err().find(c.message), std::string::npos) << program.err();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CheckExit,
    ::testing::Values(
        ExitCase{"NoList", {}, nullptr, EXIT_LIST_FILE, "RAZIZED.DAT: no such file"},
        ExitCase{"ListIsADirectory", {}, "/", EXIT_LIST_FILE, "RAZIZED.DAT"},
        ExitCase{"NoJobs", {"--jobs", "0"}, "", EXIT_USAGE, "--jobs"},
        ExitCase{"TooManyJobs", {"--jobs", "65"}, "", EXIT_USAGE, "--jobs"},
        ExitCase{"TimeoutTooShort", {"--timeout", "0.01"}, "", EXIT_USAGE, "--timeout"},
        ExitCase{"TimeoutNotANumber", {"--timeout", "nan"}, "", EXIT_USAGE, "--timeout"},
        ExitCase{"TimeoutNegativeNotANumber", {"--timeout", "-nan"}, "", EXIT_USAGE, "--timeout"},
        ExitCase{"TimeoutInfinite", {"--timeout", "inf"}, "", EXIT_USAGE, "--timeout"},
        ExitCase{"TimeoutHexInfinite", {"--timeout", "INFINITY"}, "", EXIT_USAGE, "--timeout"},
        ExitCase{"UnknownOption", {"--prune"}, "", EXIT_USAGE, "--prune"},
        ExitCase{"PruneAfterNoDays", {"--prune-after", "0"}, "", EXIT_USAGE, "--prune-after"},
        ExitCase{
            "PruneAfterTooManyDays", {"--prune-after", "3651"}, "", EXIT_USAGE, "--prune-after"},
        ExitCase{"DryRunWithoutPrune", {"--dry-run"}, "", EXIT_USAGE, "--dry-run"},
        ExitCase{"PruneWithoutAList",
                 {"--prune-after", "30"},
                 nullptr,
                 EXIT_LIST_FILE,
                 "RAZIZED.DAT: no such file"}),
    [](const auto& param) { return std::string(param.param.name); });

// The list's states come from what the check kept: each board's state in text and JSON.
TEST(CheckProgram, TheListShowsWhatTheCheckFound) {
  TempDir dir;
  TestBoard banner("127.0.0.48", Behaviour::Banner);
  ClosedPort closed("127.0.0.49");
  writeFile(dir.file("RAZIZED.DAT"), boardLines("Banner BBS", banner.hostPort()) +
                                         boardLines("Closed BBS", closed.hostPort()) +
                                         boardLines("Dial BBS", "555-555-0100"));
  PipedProgram check({"check", "--data", dir.path(), "--allow-private", "--timeout", "20"});
  ASSERT_EQ(check.finish(RUN_MS), std::optional<int>(0)) << check.err();
  // A board added since has never been checked.
  std::ofstream(dir.file("RAZIZED.DAT"), std::ios::app) << boardLines("New BBS", "new.example.org");

  PipedProgram text({"list", "--data", dir.path()});
  ASSERT_EQ(text.finish(RUN_MS), std::optional<int>(0)) << text.err();
  std::vector<std::string> lines;
  std::istringstream in(text.out());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << text.out();
  EXPECT_EQ(lines[0].rfind("#  State          Last answer       Board name", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("1  up             20", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("2  down                             Closed BBS", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("3  not checked                      Dial BBS", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5].rfind("4  never checked                    New BBS", 0), 0u) << lines[5];

  PipedProgram json({"list", "--data", dir.path(), "--format", "json"});
  ASSERT_EQ(json.finish(RUN_MS), std::optional<int>(0)) << json.err();
  EXPECT_NE(json.out().find("\"state\": \"up\",\n    \"last_answer\": \"20"), std::string::npos)
      << json.out();
  EXPECT_NE(json.out().find("\"state\": \"down\",\n    \"last_answer\": null"), std::string::npos)
      << json.out();
}

// A visit with --show-checks: the info screen says, below the notes, what the check found.
TEST(CheckProgram, TheDoorsInfoScreenSaysWhenTheBoardAnswered) {
  TempDir dir;
  TestBoard banner("127.0.0.50", Behaviour::Banner);
  writeFile(dir.file("RAZIZED.DAT"), boardLines("Banner BBS", banner.hostPort()));
  PipedProgram check({"check", "--data", dir.path(), "--allow-private", "--timeout", "20"});
  ASSERT_EQ(check.finish(RUN_MS), std::optional<int>(0)) << check.err();

  StartOptions options;
  options.args = {"--stdio", "--data", dir.path(), "--show-checks", "--log", dir.file("door.log")};
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitForText("Banner BBS", RUN_MS)) << door->screen().text();
  door->send("\x1b[C");  // the info item; the picker opens on the first board
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) {
        return s.rowText(22).find("iNF0") != std::string::npos && s.cell(3, 5).fg == 11;
      },
      RUN_MS))
      << door->screen().text();
  door->send("\r");
  // Answered just now; at midnight, "1 day ago".
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) { return s.rowText(18).find("answered ") != std::string::npos; },
      RUN_MS))
      << door->screen().text();
  EXPECT_EQ(door->screen().cell(19, 18).ch, U'a') << door->screen().rowText(18);
  EXPECT_EQ(door->screen().cell(19, 18).fg, 3);
  EXPECT_NE(door->screen().rowText(17).find("note two"), std::string::npos);
}

// A nightly run that prunes: the board gone for a month leaves the list, and the history says
// who took it out and by which ID it comes back.
TEST(CheckProgram, APruneIsInTheListAndInTheHistoryAndRestoreBringsTheBoardBack) {
  TempDir dir;
  ClosedPort closed("127.0.0.51");
  TestBoard banner("127.0.0.52", Behaviour::Banner);
  const std::string gone = boardLines("Gone BBS", closed.hostPort());
  const std::string kept = boardLines("Banner BBS", banner.hostPort());
  writeFile(dir.file("RAZIZED.DAT"), gone + kept);
  ASSERT_NO_FATAL_FAILURE(recordFailedChecks(dir.path(), gone, {45, 30, 15}));
  PipedProgram check(
      {"check", "--data", dir.path(), "--allow-private", "--timeout", "20", "--prune-after", "30"});
  ASSERT_EQ(check.finish(RUN_MS), std::optional<int>(0)) << check.err();
  EXPECT_NE(check.out().find("pruned 1 board that failed every check for 30 days:\n"),
            std::string::npos)
      << check.out();
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), kept);

  PipedProgram history({"history", "--data", dir.path()});
  ASSERT_EQ(history.finish(RUN_MS), std::optional<int>(0)) << history.err();
  EXPECT_NE(history.out().find("pruned \"Gone BBS\", ID 1 (never answered, 4 failed checks)"),
            std::string::npos)
      << history.out();
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(history.out().find(user->pw_name), std::string::npos) << history.out();

  // The pruned board goes back where it stood, before the board that followed it, as the list
  // held it; a second restore is refused.
  PipedProgram restore({"restore", "--data", dir.path(), "1"});
  ASSERT_EQ(restore.finish(RUN_MS), std::optional<int>(0)) << restore.err();
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), gone + kept);
  EXPECT_NE(restore.out().find("where it was (first)"), std::string::npos) << restore.out();
  PipedProgram again({"restore", "--data", dir.path(), "1"});
  EXPECT_NE(again.finish(RUN_MS), std::optional<int>(0)) << again.out();
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), gone + kept);
}

// A night on which no board answers at all is this machine's outage more likely than every
// board's: the run is reported and kept, but a prune after it takes nothing out, and says why.
TEST(CheckProgram, ARunInWhichEveryBoardFailedPrunesNothing) {
  TempDir dir;
  ClosedPort first("127.0.0.53");
  ClosedPort second("127.0.0.54");
  const std::string gone = boardLines("Gone BBS", first.hostPort());
  const std::string down = boardLines("Down BBS", second.hostPort());
  writeFile(dir.file("RAZIZED.DAT"), gone + down);
  // Gone by the nights before, in which other boards answered.
  ASSERT_NO_FATAL_FAILURE(recordFailedChecks(dir.path(), gone, {45, 30, 15}));
  PipedProgram check(
      {"check", "--data", dir.path(), "--allow-private", "--timeout", "20", "--prune-after", "30"});
  ASSERT_EQ(check.finish(RUN_MS), std::optional<int>(0)) << check.err();
  EXPECT_NE(check.err().find("every board checked failed"), std::string::npos) << check.err();
  EXPECT_NE(check.out().find("nothing to prune: every board checked failed in this run"),
            std::string::npos)
      << check.out();
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), gone + down);
  // Its results are kept all the same.
  auto rows = check.rows();
  ASSERT_GE(rows.size(), 2u) << check.out();
  EXPECT_EQ(rows[0][1], "refused");
  EXPECT_EQ(rows[1][1], "refused");
  Database db(dir.file("razized.db"), true);
  Statement count = db.prepare("SELECT count(*) FROM checks");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 5);
}

TEST(CheckProgram, AnEmptyListIsARunWithNothingToCheck) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), "");
  PipedProgram program({"check", "--data", dir.path()});
  EXPECT_EQ(program.finish(RUN_MS), std::optional<int>(0)) << program.err();
  EXPECT_EQ(program.out(), "");
}

}  // namespace
}  // namespace razized
