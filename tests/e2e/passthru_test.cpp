// The door under Synchronet as it is: a socket door's line is a loopback passthru socket to the
// BBS, which does the caller's telnet on its side and passes plain bytes; standard input and
// output are /dev/null; DOOR32.SYS is written the way Synchronet writes it.
#include <gtest/gtest.h>

#include <functional>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// DOOR32.SYS as Synchronet 3.22 writes it for a socket door: comm type 2, the passthru socket's
// handle, the BBS's name and version on line 4.
std::string synchronetDoor32(const std::string& handle) {
  return "2\r\n" + handle +
         "\r\n38400\r\nSynchronet BBS for Linux  Version 3.22a\r\n1\r\nReal Name\r\nsyncer\r\n"
         "50\r\n60\r\n1\r\n1\r\n";
}

// The door as the sysop guide's Synchronet block starts it: the drop file and --raw.
std::unique_ptr<DoorProcess> underSynchronet(DoorData& data, std::vector<std::string> extra = {},
                                             const std::string& stderrFile = "") {
  std::string dropFile = data.dir.path() + "/DOOR32.SYS";
  writeFile(dropFile, synchronetDoor32("3"));
  StartOptions options;
  options.args = {"-D", dropFile, "--raw", "--data", data.dir.path()};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  options.stderrFile = stderrFile;
  return DoorProcess::onPassthru(options);
}

TEST(SynchronetPassthru, ByteFfTypedIsOneKeyAndTheKeyAfterItArrives) {
  DoorData data;
  auto door = underSynchronet(data, {"--log", data.log()});
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  EXPECT_EQ(data.logText().find("give --raw"), std::string::npos) << data.logText();
  fromMenuToAddForm(*door);
  ASSERT_FALSE(HasFatalFailure());
  // A field holds no 0xFF; the key after it is the caller's next key, not a telnet command.
  door->send(
      "Ab\xff"
      "cd\r");
  for (int i = 2; i <= 10; ++i) door->send("x\r");
  ASSERT_TRUE(door->waitFor([](const VtScreen& s) { return listShows(s, 8, "Abcd"); }, SCREEN_MS))
      << door->screen().text();
  std::vector<std::string> fields = data.addedFields();
  ASSERT_EQ(fields.size(), 10u) << data.listText();
  EXPECT_EQ(fields[0], "Abcd");
}

TEST(SynchronetPassthru, ByteFfOfTheListTakesOneColumn) {
  DoorData data;
  writeFile(data.list(), boardLines("Omega\xff"
                                    "BBS",
                                    "omega"));
  auto door = underSynchronet(data, {"--log", data.log()});
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  // Doubled, it would reach the caller twice (the BBS doubles it again for telnet) and push the
  // rest of the row a column to the right.
  EXPECT_EQ(door->output().find("\xff\xff"), std::string::npos);
  const VtScreen& s = door->screen();
  int at = 1;  // columns from 1
  while (at + 8 <= s.cols() && s.cell(at, 5).ch != U'O') ++at;
  ASSERT_LE(at + 8, s.cols()) << s.text();
  EXPECT_EQ(s.cell(at + 4, 5).ch, U'a') << s.rowText(5);
  EXPECT_EQ(s.cell(at + 6, 5).ch, U'B') << s.rowText(5);
  EXPECT_EQ(s.cell(at + 8, 5).ch, U'S') << s.rowText(5);
}

// A command line from before --raw: the visit runs, and the log says what is missing.
TEST(SynchronetPassthru, WithoutRawTheLogSaysToGiveIt) {
  DoorData data;
  std::string dropFile = data.dir.path() + "/DOOR32.SYS";
  writeFile(dropFile, synchronetDoor32("3"));
  StartOptions options;
  options.args = data.args({"-D", dropFile});
  auto door = DoorProcess::onPassthru(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  door->hangUp();
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_NE(data.logText().find("give --raw"), std::string::npos) << data.logText();
}

// Where the caller is when Synchronet closes the passthru socket.
struct PassthruHangUpCase {
  const char* name;
  std::function<void(DoorProcess&)> reach;
};

void PrintTo(const PassthruHangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class SynchronetHangUp : public ::testing::TestWithParam<PassthruHangUpCase> {};

TEST_P(SynchronetHangUp, TheClosedSocketEndsTheDoorAndTheListIsWhole) {
  DoorData data;
  auto door = underSynchronet(data, {"--log", data.log()});
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  GetParam().reach(*door);
  ASSERT_FALSE(HasFatalFailure());
  door->hangUp();
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_EQ(data.listText(), sampleList());
  EXPECT_NE(data.logText().find("the caller hung up"), std::string::npos) << data.logText();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SynchronetHangUp,
    ::testing::Values(PassthruHangUpCase{"menu", [](DoorProcess&) {}},
                      PassthruHangUpCase{"add_form",
                                         [](DoorProcess& door) {
                                           fromMenuToAddForm(door);
                                           if (::testing::Test::HasFatalFailure()) return;
                                           press(door, "Half typed\r", [](const VtScreen& s) {
                                             return s.cursor() == std::make_pair(19, 12);
                                           });
                                         }},
                      PassthruHangUpCase{"info_fading_in",
                                         [](DoorProcess& door) {
                                           press(door, RIGHT, pickerOnRow(2, 5));
                                           if (::testing::Test::HasFatalFailure()) return;
                                           door.send("\r");
                                           ASSERT_TRUE(door.waitForText("alpha.example", SCREEN_MS))
                                               << door.screen().text();
                                         }}),
    [](const auto& p) { return std::string(p.param.name); });

// Synchronet shows a Standard-I/O door's standard error on the caller's screen and drops a
// socket door's: under a BBS nothing of the log goes there, --log or not.
TEST(SynchronetLog, WithoutTheLogOptionTheLogIsBesideTheListAndStandardErrorEmpty) {
  DoorData data;
  std::string errors = data.dir.path() + "/stderr.txt";
  auto door = underSynchronet(data, {}, errors);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  door->hangUp();
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_EQ(readFile(errors), "");
  std::string log = readFile(data.dir.path() + "/razized.log");
  EXPECT_NE(log.find("node 1: caller: syncer"), std::string::npos) << log;
  EXPECT_NE(log.find("(exit 4)"), std::string::npos) << log;
}

// Under inetd or systemd (--socket with --negotiate: no BBS has negotiated) standard error is
// the sysop's (systemd's journal), as under the built-in server: the log goes there.
TEST(SocketActivationLog, WithoutTheLogOptionTheLogIsOnStandardError) {
  DoorData data;
  std::string errors = data.dir.path() + "/stderr.txt";
  StartOptions options;
  options.args = {"--negotiate", "--data", data.dir.path()};
  options.stderrFile = errors;
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  door->hangUp();
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_NE(readFile(errors).find("node 1: start: telnet socket"), std::string::npos)
      << readFile(errors);
  EXPECT_FALSE(fileExists(data.dir.path() + "/razized.log"));
}

// DOOR.SYS under Synchronet's I/O Method Socket says COM1:, which is standard input and output;
// there they are /dev/null. The door says what to use instead rather than end without a word.
TEST(SynchronetDoorSys, StandardInputOnDevNullIsRefusedWithWhatToUse) {
  DoorData data;
  std::string dropFile = data.dir.path() + "/DOOR.SYS";
  writeFile(dropFile, doorSys("COM1:", "Sync Caller", "1"));
  std::string errors = data.dir.path() + "/stderr.txt";
  StartOptions options;
  options.args = data.args({"-D", dropFile, "--raw"});
  options.stderrFile = errors;
  auto door = DoorProcess::onPassthru(options);
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_HOST_FAILED));
  std::string log = data.logText();
  EXPECT_NE(log.find("cannot start: standard input is /dev/null"), std::string::npos) << log;
  EXPECT_NE(log.find("DOOR32.SYS"), std::string::npos) << log;
  EXPECT_NE(log.find("--socket"), std::string::npos) << log;
  EXPECT_EQ(readFile(errors), "");
  EXPECT_EQ(data.listText(), sampleList());
}

}  // namespace
}  // namespace razized::e2e
