// The caller going away at any point of a visit: the process ends by itself, with the hang-up
// as its exit code, and the list file is whole.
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

// The sample list and the board of DELTA_TYPED after it.
std::string withDelta() {
  return sampleList() +
         "Delta BBS\n3\ndelta.example\n14400\nMystic\ndelta sysop\nElsewhere\n9-5\ndelta one\n"
         "delta two\n";
}

void atTheMenu(DoorProcess&) {}

void inThePicker(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  press(door, DOWN, pickerOnRow(2, 6));
}

void inTheAddForm(DoorProcess& door) {
  fromMenuToAddForm(door);
  if (::testing::Test::HasFatalFailure()) return;
  // Two fields typed: the form asks for the third.
  press(door, "Half typed\r12\r", [](const VtScreen& s) {
    return screenHas(s, "put a board on the list") && s.cursor() == std::make_pair(19, 13);
  });
}

void duringAnAnimation(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  door.send("\r");
  // The fields of the info screen fade in 400 ms each: hang up in the middle.
  ASSERT_TRUE(door.waitForText("alpha.example", SCREEN_MS)) << door.screen().text();
}

// A board added through the form: the hang-up comes once the list shows it.
void afterAnAdd(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  addBoard(door, DELTA_TYPED);
}

void duringTheCredits(DoorProcess& door) {
  door.send("\r");
  ASSERT_TRUE(door.waitFor([](const VtScreen& s) { return !atMenu(s); }, SCREEN_MS));
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, ProcessEndsAndTheListIsWhole) {
  DoorData data;
  StartOptions options;
  options.args = data.args();
  auto door = startDoor(options, GetParam().socket);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  GetParam().reach(*door);
  ASSERT_FALSE(HasFatalFailure());
  door->hangUp();
  // Well before the idle limit (300 s) could end it: the hang-up itself did.
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_HUNG_UP));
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
                      HangUpCase{"after_add_socket", true, afterAnAdd, withDelta},
                      HangUpCase{"credits_socket", true, duringTheCredits, unchanged}),
    [](const auto& p) { return std::string(p.param.name); });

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
  options.args = data.args({"--idle", "0"});
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  door->pump(2500);  // two quiet seconds: the door has settled
  kill(door->pid(), SIGTERM);
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_NE(data.logText().find("stopped by SIGTERM"), std::string::npos) << data.logText();
}

}  // namespace
}  // namespace razized::e2e
