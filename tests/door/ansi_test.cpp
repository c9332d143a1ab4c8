// Colour, cursor and clearing output: the exact bytes, and what a terminal shows for them.
#include "term/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "door_fixture.h"
#include "expected_bytes.h"

namespace razized {
namespace {

using AnsiTest = DoorTest;

TEST_F(AnsiTest, ForegroundTableIsByteExact) {
  // The event count taken before each call limits the comparison to that one colour's bytes, so a
  // wrong entry is reported under its own number.
  for (int16_t i = 0; i < 16; ++i) {
    size_t mark = host.events().size();
    setForeground(i);
    EXPECT_EQ(host.outputSince(mark), expected::fg(i)) << "foreground " << i;
  }
}

TEST_F(AnsiTest, BackgroundTableIsByteExact) {
  for (int16_t i = 0; i < 8; ++i) {
    size_t mark = host.events().size();
    setBackground(i);
    EXPECT_EQ(host.outputSince(mark), expected::bg(i)) << "background " << i;
  }
}

TEST_F(AnsiTest, ColourOutsideTheTablesSendsNothing) {
  // 16 here and 8 below are the first values past the ends of the two tables, and -32768 is the
  // lowest an int16_t holds.
  for (int16_t bad : {int16_t{16}, int16_t{-1}, int16_t{255}, int16_t{-32768}}) setForeground(bad);
  for (int16_t bad : {int16_t{8}, int16_t{-1}, int16_t{16}}) setBackground(bad);
  EXPECT_EQ(host.output(), "");
}

TEST_F(AnsiTest, EveryColourShowsAsItsPcColour) {
  for (int16_t fg = 0; fg < 16; ++fg) {
    for (int16_t bg = 0; bg < 8; ++bg) {
      // The foreground goes first because a dim one resets the background. Screen positions start
      // at 1, so colour pair 0, 0 lands at column 1, row 1 and pair 15, 7 at column 16, row 8.
      setForeground(fg);
      setBackground(bg);
      gotoXY(static_cast<int16_t>(fg + 1), static_cast<int16_t>(bg + 1));
      hostPrint("#");
    }
  }
  // Checked only after all 128 cells are drawn, so a later colour change that altered an earlier
  // cell would show.
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      EXPECT_EQ(host.screen().cell(fg + 1, bg + 1), (Cell{U'#', fg, bg}))
          << "fg " << fg << " bg " << bg;
    }
  }
}

TEST_F(AnsiTest, GotoPutsRowFirstInTheSequence) {
  struct Case {
    int16_t col, row;
    const char* bytes;
  } cases[] = {
      {1, 1, "\x1b[1;1H"}, {64, 22, "\x1b[22;64H"}, {80, 25, "\x1b[25;80H"}, {3, 19, "\x1b[19;3H"}};
  for (const Case& c : cases) {
    size_t mark = host.events().size();
    gotoXY(c.col, c.row);
    EXPECT_EQ(host.outputSince(mark), c.bytes);
    EXPECT_EQ(host.screen().cursor(), std::make_pair(int{c.col}, int{c.row}));
  }
}

TEST_F(AnsiTest, ClearScreenSetsBlackThenErasesWithoutMoving) {
  setForeground(15);
  // A non-black background must be in force here, or the check for background 0 at the end would
  // prove nothing.
  setBackground(4);
  gotoXY(10, 10);
  hostPrint("stale");
  size_t mark = host.events().size();
  clearScreen();
  EXPECT_EQ(host.outputSince(mark), expected::CLEAR);
  EXPECT_EQ(host.screen().text(), std::string(24, '\n'));
  // Five letters printed from column 10 leave the cursor at column 15, and the clear must keep it
  // there.
  EXPECT_EQ(host.screen().cursor(), std::make_pair(15, 10));
  EXPECT_EQ(host.screen().cell(10, 10).bg, 0);
}

TEST_F(AnsiTest, ForegroundOrderDecidesTheBackground) {
  // A dim foreground resets every attribute, so it undoes a background set before it.
  setBackground(1);
  setForeground(3);
  gotoXY(1, 1);
  hostPrint("a");
  setForeground(3);
  setBackground(1);
  hostPrint("b");
  // A bright foreground keeps the background.
  setBackground(1);
  setForeground(15);
  hostPrint("c");
  // Each print moves the cursor one column, so the three orders stand side by side in row 1.
  EXPECT_EQ(host.screen().cell(1, 1), (Cell{U'a', 3, 0}));
  EXPECT_EQ(host.screen().cell(2, 1), (Cell{U'b', 3, 1}));
  EXPECT_EQ(host.screen().cell(3, 1), (Cell{U'c', 15, 1}));
}

}  // namespace
}  // namespace razized
