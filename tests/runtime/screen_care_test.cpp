// The door's output on any terminal: colour resets keep black, the cursor hidden but in a field,
// the terminal given back at the end; on byte vectors and on a whole visit's cells.
#include "runtime/screen_care.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "bytes.h"
#include "door/door.h"
#include "door_fixture.h"
#include "runtime/runtime_host.h"
#include "scripted_host.h"
#include "test_line.h"
#include "vt_screen.h"

namespace razized {
namespace {

const std::string HIDE = "\x1b[?25l";
const std::string SHOW = "\x1b[?25h";

struct PassCase {
  const char* name;
  std::string door;
  std::string sent;  // after the cursor's hiding
};

void PrintTo(const PassCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.door) << "]";
}

class ScreenCarePass : public ::testing::TestWithParam<PassCase> {};

TEST_P(ScreenCarePass, ResetsKeepBlackAndAllElsePassesAsItIs) {
  ScreenCare care;
  std::string out;
  care.pass(GetParam().door, out);
  EXPECT_EQ(out, HIDE + GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ScreenCarePass,
    ::testing::Values(PassCase{"ForegroundReset", "\x1b[0;36mBBS", "\x1b[0;36;40mBBS"},
                      PassCase{"PlainReset", "\x1b[0m", "\x1b[0;40m"},
                      PassCase{"EmptyReset", "\x1b[m", "\x1b[0;40m"},
                      PassCase{"BrightKeepsTheBackground", "\x1b[1;30m", "\x1b[1;30m"},
                      PassCase{"ResetWithItsOwnBackground", "\x1b[0;1;37;44m", "\x1b[0;1;37;44m"},
                      PassCase{"BackgroundBeforeTheResetIsLost", "\x1b[44;0;36m",
                               "\x1b[44;0;36;40m"},
                      PassCase{"DefaultBackgroundIsBlack", "\x1b[1;49m", "\x1b[1;40m"},
                      PassCase{"ExtendedBackground", "\x1b[0;48;5;17m", "\x1b[0;48;5;17m"},
                      PassCase{"ExtendedForeground", "\x1b[0;38;2;1;2;3m", "\x1b[0;38;2;1;2;3;40m"},
                      PassCase{"ClearAndCursorUntouched", "\x1b[40m\x1b[2J\x1b[5;3H\x1b[K",
                               "\x1b[40m\x1b[2J\x1b[5;3H\x1b[K"},
                      PassCase{"PrivateSequenceUntouched", "\x1b[?7h", "\x1b[?7h"},
                      PassCase{"SubParametersUntouched", "\x1b[0:1m", "\x1b[0:1m"},
                      PassCase{"CutShortByAControlByte", "\x1b[0\r\n", "\x1b[0\r\n"},
                      PassCase{"CutShortByAnotherSequence", "\x1b[0\x1b[0m", "\x1b[0\x1b[0;40m"},
                      PassCase{"TwoByteSequence",
                               "\x1b"
                               "7x\x1b"
                               "8",
                               "\x1b"
                               "7x\x1b"
                               "8"},
                      PassCase{"Cp437Text", "\xC9\xCD\xBB\xFA\xEE", "\xC9\xCD\xBB\xFA\xEE"}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

TEST(ScreenCare, ASequenceSplitBetweenPassesIsRewrittenWhole) {
  ScreenCare care;
  std::string out;
  care.pass("a\x1b[0", out);
  care.pass(";3", out);
  care.pass("6mb", out);
  EXPECT_EQ(out, HIDE + "a\x1b[0;36;40mb");
}

TEST(ScreenCare, CursorShownOnlyWhileTheCallerTypes) {
  ScreenCare care;
  std::string out;
  care.setTyping(false, out);
  EXPECT_EQ(out, "");  // nothing drawn yet: the terminal's cursor is not the door's
  care.pass("form", out);
  care.setTyping(true, out);
  care.pass("Bob", out);
  care.setTyping(true, out);
  care.setTyping(false, out);
  care.pass("page", out);
  EXPECT_EQ(out, HIDE + "form" + SHOW + "Bob" + HIDE + "page");
}

TEST(ScreenCare, FarewellPutsTheTerminalBackOnALineOfItsOwn) {
  struct Case {
    ScreenLeft left;
    std::string after;
  };
  for (const Case& c : {Case{ScreenLeft::Cleared, "\x1b[2J\x1b[H"},
                        Case{ScreenLeft::LineStarted, ""}, Case{ScreenLeft::Anywhere, "\r\n"}}) {
    ScreenCare care;
    std::string out;
    care.pass("x\x1b[1", out);  // a sequence left open is closed by the reset's own bytes
    care.farewell(c.left, out);
    EXPECT_EQ(out, HIDE + "x\x1b[1\x1b[0m" + SHOW + c.after);
  }
  ScreenCare untouched;
  std::string none;
  untouched.farewell(ScreenLeft::Cleared, none);
  EXPECT_EQ(none, "");  // the door drew nothing (a caller without the flag): nothing to undo
}

// A whole visit on the real host with the built-in screens, seen on a terminal.
class ScreenCareVisit : public ::testing::Test {
 protected:
  static constexpr int64_t START = 1'000'000;
  static int64_t at(int64_t ms) { return START + ms * 1000; }

  void SetUp() override {
    std::ofstream(dir.path() + "/RAZIZED.DAT") << listFileText(sampleBoards(2));
    std::string error;
    logger.open(dir.path() + "/razized.log", error);
  }
  // The terminal as it stood once everything sent before ms had arrived.
  void showUpTo(VtScreen& screen, int64_t ms) {
    for (const VirtualLine::Sent& sent : line.sent()) {
      if (sent.atMicros < at(ms)) screen.feedCp437(sent.bytes);
    }
  }

  TempDir dir;
  TestLine line;
  Logger logger{1};
};

TEST_F(ScreenCareVisit, NoCellOnTheDefaultBackgroundAndTheCursorOnlyInTheForm) {
  line.arrive(at(3000), "\x1b[C\x1b[C")      // to ADD B0ARD
      .arrive(at(4000), "\r")                // the form
      .arrive(at(9000), "\x1b[A")            // a cursor key in the form
      .arrive(at(10000), "\r")               // no name: the form closes
      .arrive(at(14000), "\x1b[D\x1b[D\r");  // C0NTiNUe: the credits
  HostSettings settings;
  settings.directory = dir.path();
  settings.caller.flags = CALLER_FLAG_DOOR;
  settings.idleSeconds = 0;
  RuntimeHost host(line, settings, logger);
  ASSERT_EQ(runDoor(host), RunEnd::Returned);
  host.farewell(ScreenLeft::Cleared);

  VtScreen menu;
  showUpTo(menu, 3000);
  ASSERT_NE(menu.rowText(5).find("Board 1"), std::string::npos) << menu.text();
  EXPECT_EQ(menu.cellsOnDefaultBackground(), "");
  EXPECT_FALSE(menu.cursorVisible());

  VtScreen form;
  showUpTo(form, 9500);
  EXPECT_EQ(form.cellsOnDefaultBackground(), "");
  EXPECT_TRUE(form.cursorVisible());
  EXPECT_EQ(form.cursor(), std::make_pair(19, 11));

  VtScreen back;
  showUpTo(back, 13000);
  EXPECT_EQ(back.cellsOnDefaultBackground(), "");
  EXPECT_FALSE(back.cursorVisible());

  VtScreen end;
  end.feedCp437(line.allSent());
  EXPECT_TRUE(end.cursorVisible());
  EXPECT_TRUE(end.penIsDefault());
  EXPECT_EQ(end.cursor(), std::make_pair(1, 1));
  EXPECT_EQ(end.text(), std::string(24, '\n'));
}

TEST_F(ScreenCareVisit, IdleNoticeClearsItsRowAndLeavesTheCursorOnAFreshLine) {
  HostSettings settings;
  settings.directory = dir.path();
  settings.caller.flags = CALLER_FLAG_DOOR;
  settings.idleSeconds = 5;
  RuntimeHost host(line, settings, logger);
  ASSERT_EQ(runDoor(host), RunEnd::Idle);
  host.farewell(ScreenLeft::LineStarted);
  VtScreen screen;
  screen.feedCp437(line.allSent());
  // The menu bar is on row 22: the notice takes row 24, where the footer was, and nothing else.
  EXPECT_EQ(screen.rowText(24), "No key for too long: closing the door. Goodbye.");
  EXPECT_EQ(screen.cursor(), std::make_pair(1, 25));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_TRUE(screen.penIsDefault());
}

}  // namespace
}  // namespace razized
