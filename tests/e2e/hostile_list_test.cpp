// The real binary with a list file that is hand-edited, in the wrong place or not a file at
// all: what the caller sees and how the visit ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// A name with a TAB and a window title in it: the page comes up without a key, the bytes
// show as '?', and the caller's title is untouched.
TEST(HostileList, ControlBytesInANameNeitherStallTheDoorNorReachTheTerminal) {
  DoorData data;
  writeFile(data.list(),
            boardLines("My\tBoard\x1b]2;Owned\x07", "alpha") + boardLines("Beta BBS", "beta"));
  StartOptions options;
  options.args = data.args();
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 6, "Beta BBS"); }, SCREEN_MS))
      << door->screen().text();
  EXPECT_TRUE(rowHas(door->screen(), 5, "My?Board?]2;Owned?")) << door->screen().rowText(5);
  EXPECT_EQ(door->screen().title(), "");
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
}

TEST(HostileList, ChangeThatCannotBeSavedIsToldToTheCaller) {
  DoorData data;
  std::string before = data.listText();
  // A directory where the lock file belongs: no node can take the lock.
  std::filesystem::create_directory(data.list() + ".LCK");
  StartOptions options;
  options.args = data.args();
  auto door = startDoor(options, true);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  press(*door, RIGHT, pickerOnRow(2, 5));
  press(*door, RIGHT, barOn(3));
  press(*door, "\r", addFormReady);
  ASSERT_FALSE(HasFatalFailure());
  door->send(DELTA_TYPED);
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) {
        return rowHas(s, 24, "Not saved: the list could not be written. Please tell the sysop.");
      },
      SCREEN_MS))
      << door->screen().text();
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) {
        return atMenu(s) && !rowHas(s, 24, "Not saved") && rowHas(s, 7, "Gamma");
      },
      SCREEN_MS))
      << door->screen().text();
  EXPECT_FALSE(screenHas(door->screen(), "Delta BBS"));
  door->hangUp();
  EXPECT_TRUE(door->waitExit(5000).has_value());
  EXPECT_EQ(data.listText(), before);
  EXPECT_NE(data.logText().find("change not saved"), std::string::npos) << data.logText();
}

TEST(HostileList, FifoAtTheListsNameEndsTheVisitWithExitCode3) {
  DoorData data;
  std::filesystem::remove(data.list());
  ASSERT_EQ(::mkfifo(data.list().c_str(), 0644), 0);
  StartOptions options;
  options.args = data.args({"--stdio"});
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(SCREEN_MS), std::optional<int>(EXIT_LIST_FILE));
  EXPECT_NE(data.logText().find("not a regular file"), std::string::npos) << data.logText();
}

}  // namespace
}  // namespace razized::e2e
