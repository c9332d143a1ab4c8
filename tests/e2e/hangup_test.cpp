// The caller going away at any point of a visit: the process is gone within a second, with the
// hang-up as its exit code, and the list file is whole.
#include <gtest/gtest.h>

#include <functional>

#include "door_steps.h"

namespace razized::e2e {
namespace {

struct HangUpCase {
  const char* name;
  bool socket;
  // Takes the door from its menu to the moment of the hang-up.
  std::function<void(DoorProcess&)> reach;
  // The list file when the caller hangs up there.
  std::function<std::string()> listAfter;
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

std::string unchanged() {
  return sampleList();
}

void atTheMenu(DoorProcess&) {}

void inThePicker(DoorProcess& door) {
  door.send(RIGHT);
  door.settle();
  door.send(DOWN);
  door.settle();
}

void inTheAddForm(DoorProcess& door) {
  fromMenuToAddForm(door);
  if (::testing::Test::HasFatalFailure()) return;
  door.send("Half typed\r12\r");
  door.settle();
}

void duringAnAnimation(DoorProcess& door) {
  door.send(RIGHT);
  door.settle();
  door.send("\r");
  // The fields of the info screen fade in 400 ms each: hang up in the middle.
  ASSERT_TRUE(door.waitForText("alpha.example", SCREEN_MS)) << door.screen().text();
}

void duringTheCredits(DoorProcess& door) {
  door.send("\r");
  ASSERT_TRUE(door.waitFor([](const VtScreen& s) { return !atMenu(s); }, SCREEN_MS));
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, ProcessEndsWithinASecondAndTheListIsWhole) {
  DoorData data;
  StartOptions options;
  options.args = {"--data", data.dir.path(), "--log", data.log()};
  auto door = startDoor(options, GetParam().socket);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  door->settle();
  GetParam().reach(*door);
  ASSERT_FALSE(HasFatalFailure());
  door->hangUp();
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_EQ(data.listText(), GetParam().listAfter());
  EXPECT_NE(data.logText().find("(exit 4)"), std::string::npos) << data.logText();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HangUp,
    ::testing::Values(HangUpCase{"menu_pty", false, atTheMenu, unchanged},
                      HangUpCase{"menu_socket", true, atTheMenu, unchanged},
                      HangUpCase{"picker_pty", false, inThePicker, unchanged},
                      HangUpCase{"picker_socket", true, inThePicker, unchanged},
                      HangUpCase{"add_form_pty", false, inTheAddForm, unchanged},
                      HangUpCase{"add_form_socket", true, inTheAddForm, unchanged},
                      HangUpCase{"animation_pty", false, duringAnAnimation, unchanged},
                      HangUpCase{"animation_socket", true, duringAnAnimation, unchanged},
                      HangUpCase{"credits_socket", true, duringTheCredits, unchanged}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(HangUpAfterAnAdd, TheNewBoardIsKept) {
  DoorData data;
  StartOptions options;
  options.args = {"--data", data.dir.path(), "--log", data.log()};
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  door->settle();
  door->send(RIGHT);
  door->settle();
  addBoard(*door, DELTA_TYPED);
  ASSERT_FALSE(HasFatalFailure());
  door->hangUp();
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  std::string list = data.listText();
  EXPECT_EQ(list.substr(0, sampleList().size()), sampleList());
  EXPECT_NE(list.find("Delta BBS\n3\ndelta.example\n"), std::string::npos) << list;
}

TEST(Terminate, SigtermEndsAVisitCleanly) {
  DoorData data;
  StartOptions options;
  options.args = {"--local", "--data", data.dir.path()};
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  kill(door->pid(), SIGTERM);
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  std::string log = readFile(data.dir.path() + "/razized.log");
  EXPECT_NE(log.find("stopped by SIGTERM"), std::string::npos) << log;
  EXPECT_EQ(data.listText(), sampleList());
}

// With no idle limit the settled door waits without any timer: a stop signal must still end that
// wait at once.
TEST(Terminate, ADoorWaitingWithoutAnyLimitEndsOnSigterm) {
  DoorData data;
  StartOptions options;
  options.args = {"--idle", "0", "--data", data.dir.path(), "--log", data.log()};
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  door->pump(2500);  // two quiet seconds: the door has settled
  kill(door->pid(), SIGTERM);
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_NE(data.logText().find("stopped by SIGTERM"), std::string::npos) << data.logText();
}

}  // namespace
}  // namespace razized::e2e
