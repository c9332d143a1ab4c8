// The razized program's command line and drop files: how a visit is set up, and how a bad setup
// is refused before anything reaches the caller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door_steps.h"

namespace razized::e2e {
namespace {

std::string door32(const std::string& comm, const std::string& handle, const std::string& alias,
                   const std::string& minutes, const std::string& node) {
  // The BBS's name has CP437 hearts, as many do.
  return comm + "\r\n" + handle + "\r\n38400\r\n\x03 Test BBS \x03\r\n12\r\nReal Name\r\n" + alias +
         "\r\n100\r\n" + minutes + "\r\n1\r\n" + node + "\r\n";
}

bool drewAnything(const DoorProcess& door) {
  return door.output().find('\x1b') != std::string::npos;
}

TEST(DropFile, Door32OnASocketGivesTheCallerAndNode) {
  DoorData data;
  writeFile(data.dir.path() + "/DOOR32.SYS", door32("2", "3", "annex", "45", "7"));
  StartOptions options;
  options.args = {"-D",      data.dir.path() + "/DOOR32.SYS", "--data", data.dir.path(), "--log",
                  data.log()};
  options.socketArgument = false;
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  std::string log = data.logText();
  EXPECT_NE(log.find("node 7: start: telnet socket"), std::string::npos) << log;
  EXPECT_NE(log.find("node 7: caller: annex"), std::string::npos) << log;
}

// A drop file that puts the caller on standard input and output.
struct StdioDropCase {
  const char* name;
  const char* fileName;
  std::string contents;
  std::vector<std::string> args;  // beyond -D, --data and --log
  int node;                       // the node the log names
  const char* caller;
};

void PrintTo(const StdioDropCase& c, std::ostream* os) {
  *os << c.name;
}

class StdioDropFile : public ::testing::TestWithParam<StdioDropCase> {};

TEST_P(StdioDropFile, UsesStandardInputAndOutput) {
  const StdioDropCase& c = GetParam();
  DoorData data;
  std::string path = data.dir.path() + "/" + c.fileName;
  writeFile(path, c.contents);
  StartOptions options;
  options.args = data.args({"--dropfile", path});
  options.args.insert(options.args.end(), c.args.begin(), c.args.end());
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->output();
  door->hangUp();
  EXPECT_TRUE(door->waitExit(1000).has_value());
  std::string log = data.logText();
  EXPECT_NE(log.find("node " + std::to_string(c.node) + ": start: standard input and output"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string("caller: ") + c.caller), std::string::npos) << log;
}

// DOOR32.SYS type 2 with a handle that is no socket: the BBS has put the caller on stdio (ENiGMA
// writes -1; 9 is no open descriptor). DOOR.SYS says so with COM0:STDIO.
INSTANTIATE_TEST_SUITE_P(
    Files, StdioDropFile,
    ::testing::Values(StdioDropCase{"door32_handle_0",
                                    "door32.sys",
                                    door32("2", "0", "stdio caller", "45", "3"),
                                    {},
                                    3,
                                    "stdio caller"},
                      StdioDropCase{"door32_handle_minus_1",
                                    "door32.sys",
                                    door32("2", "-1", "stdio caller", "45", "3"),
                                    {},
                                    3,
                                    "stdio caller"},
                      StdioDropCase{"door32_handle_9",
                                    "door32.sys",
                                    door32("2", "9", "stdio caller", "45", "3"),
                                    {},
                                    3,
                                    "stdio caller"},
                      StdioDropCase{"doorsys_node_from_the_command_line",
                                    "DOOR.SYS",
                                    doorSys("COM0:STDIO", "Bob Sample", "2"),
                                    {"-N", "9"},
                                    9,
                                    "Bob Sample"}),
    [](const auto& p) { return std::string(p.param.name); });

struct BadDropCase {
  const char* name;
  std::string file;  // empty: the drop file does not exist
};

void PrintTo(const BadDropCase& c, std::ostream* os) {
  *os << c.name;
}

class BadDropFile : public ::testing::TestWithParam<BadDropCase> {};

TEST_P(BadDropFile, IsRefusedInTheLogAndNothingReachesTheCaller) {
  DoorData data;
  std::string path = data.dir.path() + "/DOOR32.SYS";
  if (!GetParam().file.empty()) writeFile(path, GetParam().file);
  StartOptions options;
  options.args = data.args({"-D", path});
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(2000), std::optional<int>(EXIT_USAGE));
  door->pump(100);
  // Under a BBS standard error is often the caller's screen: the message is the log's only.
  EXPECT_EQ(door->output(), "");
  // One line that names the drop file once.
  std::string log = data.logText();
  size_t at = log.find("cannot start: drop file " + path + ": ");
  EXPECT_NE(at, std::string::npos) << log;
  size_t named = log.find(path, at);
  EXPECT_EQ(log.find(path, named + 1), std::string::npos) << log;
  EXPECT_EQ(data.listText(), sampleList());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadDropFile,
    ::testing::Values(BadDropCase{"missing", ""}, BadDropCase{"garbage", "hello\x01\x02\n"},
                      BadDropCase{"too_short", "2\r\n3\r\n"},
                      BadDropCase{"bad_comm_type", door32("9", "3", "x", "45", "1")},
                      BadDropCase{"bad_minutes", door32("2", "3", "x", "lots", "1")}),
    [](const auto& p) { return std::string(p.param.name); });

// A FIFO given as the drop file (no BBS writing to it) is refused at once instead of waited on.
TEST(DropFile, AFifoIsRefusedAtOnce) {
  DoorData data;
  std::string path = data.dir.path() + "/DOOR32.SYS";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  StartOptions options;
  options.args = data.args({"-D", path});
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(EXIT_USAGE));
  EXPECT_NE(data.logText().find("drop file " + path + ": a FIFO, not a drop file"),
            std::string::npos)
      << data.logText();
}

// Without --log, a BBS's door on --stdio has its standard error on the caller's pty too: the log
// goes beside the list instead, and nothing of it reaches the caller's screen.
TEST(Log, WithoutTheLogOptionNeverReachesTheCallersPty) {
  DoorData data;
  StartOptions options;
  options.args = {"--stdio", "--data", data.dir.path()};
  auto door = DoorProcess::inPty(options);  // standard input, output and error: the pty
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->output();
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  door->pump(100);
  EXPECT_EQ(door->output().find("node 1:"), std::string::npos) << door->output();
  std::string log = readFile(data.dir.path() + "/razized.log");
  EXPECT_NE(log.find("node 1: start: standard input and output"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: end: the caller left through the menu (exit 0)"), std::string::npos)
      << log;
}

// A visit run as root (a sysop trying the door) leaves a new log to the list's owner and group,
// whatever the umask, so that the nodes, which run as that user, can still open it.
TEST(Log, ARootRunVisitLeavesTheLogToTheListsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a file to another user";
  constexpr uid_t OWNER = 4341;
  constexpr gid_t GROUP = 4340;
  DoorData data;
  std::string list = data.dir.path() + "/RAZIZED.DAT";
  ASSERT_EQ(::chown(list.c_str(), OWNER, GROUP), 0);
  ASSERT_EQ(::chmod(list.c_str(), 0660), 0);
  StartOptions options;
  options.args = {"--stdio", "--data", data.dir.path()};
  mode_t mask = ::umask(077);
  auto door = DoorProcess::inPty(options);
  ::umask(mask);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->output();
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  struct stat log {};
  ASSERT_EQ(::stat((data.dir.path() + "/razized.log").c_str(), &log), 0);
  EXPECT_EQ(log.st_uid, OWNER);
  EXPECT_EQ(log.st_gid, GROUP);
  EXPECT_EQ(log.st_mode & 07777, 0660u);
}

// The built-in server's nodes are never on its standard error, which is the sysop's: without
// --log, the server and every node keep writing there, even when it is a terminal.
TEST(Log, ServerWithoutTheLogOptionKeepsTheNodesLinesWithItsOwn) {
  DoorData data;
  StartOptions options;
  options.args = {"serve", "--port", "0", "--charset", "cp437", "--data", data.dir.path()};
  auto server = DoorProcess::inPty(options);
  const std::string listening = "listening on 127.0.0.1:";
  ASSERT_TRUE(server->waitFor(
      [&](const VtScreen&) {
        size_t at = server->output().find(listening);
        return at != std::string::npos && server->output().find(',', at) != std::string::npos;
      },
      SCREEN_MS))
      << server->output();
  size_t at = server->output().find(listening) + listening.size();
  auto caller =
      TelnetClient::connectLoopback(static_cast<uint16_t>(std::stoi(server->output().substr(at))));
  EXPECT_TRUE(server->waitForText("node 1: start: telnet socket", SCREEN_MS)) << server->output();
  caller->hangUp();
  EXPECT_TRUE(server->waitForText("node 1: end: hung up", SCREEN_MS)) << server->output();
  kill(server->pid(), SIGTERM);
  EXPECT_EQ(server->waitExit(5000), std::optional<int>(0));
  EXPECT_FALSE(fileExists(data.dir.path() + "/razized.log"));
}

TEST(Program, CallerWithoutTheFlagSeesNothing) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"--stdio", "--flags", "0x1"});
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(2000), std::optional<int>(0));
  door->pump(100);
  EXPECT_EQ(door->output(), "");
}

TEST(Program, UnreadableListEndsWithItsExitCodeAndALogLine) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/RAZIZED.DAT").c_str(), 0755), 0);  // not a file
  StartOptions options;
  options.args = {"--stdio", "--data", dir.path(), "--log", dir.path() + "/door.log"};
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(3));
  std::string log = readFile(dir.path() + "/door.log");
  EXPECT_NE(log.find("list file"), std::string::npos) << log;
  EXPECT_NE(log.find("(exit 3)"), std::string::npos) << log;
}

TEST(Program, HelpNamesTheModesAndExitCodes) {
  StartOptions options;
  options.args = {"--help"};
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(2000), std::optional<int>(0));
  door->pump(100);
  for (const char* wanted :
       {"--dropfile", "--socket", "--stdio", "--connect", "--local", "--data", "--screens",
        "--flags", "--charset", "--idle", "--log", "--node", "razized.log", "Exit codes"}) {
    EXPECT_NE(door->output().find(wanted), std::string::npos) << wanted;
  }
}

struct BadCommandCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const BadCommandCase& c, std::ostream* os) {
  *os << c.name;
}

class BadCommand : public ::testing::TestWithParam<BadCommandCase> {};

TEST_P(BadCommand, IsRefusedBeforeAnythingIsDrawn) {
  StartOptions options;
  options.args = GetParam().args;
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(2000), std::optional<int>(EXIT_USAGE));
  door->pump(100);
  EXPECT_FALSE(drewAnything(*door)) << door->output();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommand,
    ::testing::Values(BadCommandCase{"flags_not_a_number", {"--flags", "lots"}},
                      BadCommandCase{"charset_unknown", {"--charset", "latin1"}},
                      BadCommandCase{"data_missing", {"--data", "/nonexistent/razized"}},
                      BadCommandCase{"socket_not_a_socket", {"--socket", "1"}},
                      BadCommandCase{"local_and_stdio", {"--local", "--stdio"}},
                      BadCommandCase{"idle_negative", {"--idle", "-5"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Program, LocalModeNeedsATerminal) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"--local"});
  options.socketArgument = false;
  auto door = DoorProcess::onSocket(options);  // standard input and output are /dev/null
  EXPECT_EQ(door->waitExit(2000), std::optional<int>(EXIT_HOST_FAILED));
  EXPECT_NE(data.logText().find("needs a terminal"), std::string::npos) << data.logText();
}

bool cooked(const termios& t) {
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

struct WayOutCase {
  const char* name;
  std::vector<std::string> args;
  void (*leaveBy)(DoorProcess&);
  int exitCode;
};

void PrintTo(const WayOutCase& c, std::ostream* os) {
  *os << c.name;
}

class LocalTerminal : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(LocalTerminal, IsRawDuringTheVisitAndRestoredAfterIt) {
  DoorData data;
  StartOptions options;
  options.args = {"--local", "--data", data.dir.path()};
  options.args.insert(options.args.end(), GetParam().args.begin(), GetParam().args.end());
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  std::optional<termios> during = door->terminalSettings();
  ASSERT_TRUE(during.has_value());
  EXPECT_FALSE(during->c_lflag & (ICANON | ECHO));
  GetParam().leaveBy(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(GetParam().exitCode));
  std::optional<termios> after = door->terminalSettings();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(cooked(*after));
  // The log went beside the list, never to the screen.
  std::string log = readFile(data.dir.path() + "/razized.log");
  EXPECT_NE(log.find("start: local terminal"), std::string::npos) << log;
  EXPECT_EQ(door->output().find("start: local"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, LocalTerminal,
    ::testing::Values(
        WayOutCase{"credits", {}, [](DoorProcess& d) { leave(d); }, 0},
        WayOutCase{"sigterm", {}, [](DoorProcess& d) { kill(d.pid(), SIGTERM); }, 4},
        WayOutCase{"ctrl_c", {}, [](DoorProcess& d) { d.send("\x03"); }, 4},
        WayOutCase{"idle", {"--idle", "1"}, [](DoorProcess&) {}, 5},
        WayOutCase{"crash", {}, [](DoorProcess& d) { kill(d.pid(), SIGSEGV); }, 128 + SIGSEGV}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StdioTerminal, BbsPtyIsRawEvenForCtrlCAndRestoredAfter) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"--stdio"});
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  std::optional<termios> during = door->terminalSettings();
  ASSERT_TRUE(during.has_value());
  EXPECT_FALSE(during->c_lflag & (ICANON | ECHO | ISIG));
  door->send("\x03");  // the caller's Ctrl-C is a key like any other here
  door->pump(300);
  EXPECT_TRUE(door->running());
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  std::optional<termios> after = door->terminalSettings();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(cooked(*after));
}

}  // namespace
}  // namespace razized::e2e
