// --connect, as under ENiGMA's socket mode: the test listens on a loopback port and plays the
// BBS (it takes the connection, reads the screens, types, closes and sends SIGHUP); the door's
// standard I/O is a pty nobody reads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// What ENiGMA writes for a telnet caller in either of its door modes.
const std::string ENIGMA_DOOR32 =
    "2\r\n-1\r\n115200\r\n\x03 Heart BBS \x03\r\n1\r\nAnn Example\r\nannex\r\n10\r\n546\r\n1\r\n"
    "2\r\n";

// True once the process has path open (it is waiting for a lock on it, say).
bool holdsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code readError;
    if (std::filesystem::read_symlink(entry.path(), readError) == path) return true;
  }
  return false;
}

TEST(ConnectBack, EnigmaSocketModeWithoutTheLogOption) {
  DoorData data;
  std::string dropFile = data.dir.path() + "/DOOR32.SYS";
  writeFile(dropFile, ENIGMA_DOOR32);
  StartOptions options;
  options.args = {"-D", dropFile, "--data", data.dir.path()};
  auto door = DoorProcess::dialingBack(options);
  ASSERT_TRUE(door->dialed()) << door->ptyOutput();
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  door->pump(200);
  EXPECT_TRUE(door->doorClosedTheConnection());
  // Standard error is the pty ENiGMA gives the door: the log went beside the list instead.
  EXPECT_EQ(door->ptyOutput(), "");
  std::string log = readFile(data.dir.path() + "/razized.log");
  EXPECT_NE(log.find("node 2: start: connection to the BBS, CP437"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: caller: annex"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: end: the caller left through the menu (exit 0)"), std::string::npos)
      << log;
  EXPECT_EQ(data.listText(), sampleList());
}

struct BbsEndCase {
  const char* name;
  bool close;   // the BBS closes the connection
  bool sighup;  // and kills the door with SIGHUP
};

void PrintTo(const BbsEndCase& c, std::ostream* os) {
  *os << c.name;
}

// The door on a connection to the test, at its menu, quiet.
std::unique_ptr<DoorProcess> dialedDoorAtTheMenu(const DoorData& data) {
  StartOptions options;
  options.args = data.args();
  auto door = DoorProcess::dialingBack(options);
  EXPECT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  return door;
}

class BbsEndsTheVisit : public ::testing::TestWithParam<BbsEndCase> {};

TEST_P(BbsEndsTheVisit, AtTheMenuTheDoorEndsAtOnce) {
  DoorData data;
  auto door = dialedDoorAtTheMenu(data);
  ASSERT_FALSE(HasFailure());
  if (GetParam().close) door->hangUp();
  if (GetParam().sighup) kill(door->pid(), SIGHUP);
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_EQ(data.listText(), sampleList());
  EXPECT_NE(data.logText().find("(exit 4)"), std::string::npos) << data.logText();
}

INSTANTIATE_TEST_SUITE_P(Ways, BbsEndsTheVisit,
                         ::testing::Values(BbsEndCase{"close", true, false},
                                           BbsEndCase{"sighup", false, true},
                                           BbsEndCase{"close_and_sighup", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The BBS closes the connection and sends SIGHUP while the door is in the middle of writing a
// board the caller has finished: the change is written whole before the door ends.
TEST(ConnectBack, HangUpDuringARewriteLosesNoFinishedBoard) {
  DoorData data;
  auto door = dialedDoorAtTheMenu(data);
  ASSERT_FALSE(HasFailure());
  fromMenuToAddForm(*door);
  ASSERT_FALSE(HasFatalFailure());

  // Another node holds the list's lock: the door's rewrite waits for it.
  std::string lockPath = data.list() + ".LCK";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  door->send(DELTA_TYPED);
  const std::string lockTarget = std::filesystem::canonical(lockPath).string();
  bool waiting =
      door->waitFor([&](const VtScreen&) { return holdsOpen(door->pid(), lockTarget); }, SCREEN_MS);
  door->hangUp();
  kill(door->pid(), SIGHUP);
  close(lock);
  ASSERT_TRUE(waiting) << "the door never came to the lock";

  EXPECT_EQ(door->waitExit(5000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_EQ(data.listText(), sampleList() +
                                 "Delta BBS\n3\ndelta.example\n14400\nMystic\ndelta sysop\n"
                                 "Elsewhere\n9-5\ndelta one\ndelta two\n");
  std::string log = data.logText();
  EXPECT_NE(log.find("added board \"Delta BBS\""), std::string::npos) << log;
  EXPECT_NE(log.find("(exit 4)"), std::string::npos) << log;
  for (const auto& entry : std::filesystem::directory_iterator(data.dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// A loopback port that was free a moment ago and has no listener now.
std::string closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return std::to_string(ntohs(address.sin_port));
}

TEST(ConnectBack, NobodyListeningEndsWithExitSevenAndALogLine) {
  DoorData data;
  std::string target = "127.0.0.1:" + closedPort();
  StartOptions options;
  options.args = data.args({"--connect", target});
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(15000), std::optional<int>(EXIT_HOST_FAILED));
  door->pump(100);
  // The door's standard error is the BBS's: nothing is said there.
  EXPECT_EQ(door->output(), "");
  EXPECT_NE(data.logText().find("cannot start: --connect: cannot connect to " + target +
                                ": Connection refused"),
            std::string::npos)
      << data.logText();
}

}  // namespace
}  // namespace razized::e2e
