// The list page: row styles byte for byte and as the caller sees them, flash-in, redraw, wipe.
#include "screens/list_page.h"

#include <gtest/gtest.h>

#include <string>

#include "boards/list_file.h"
#include "door_fixture.h"
#include "expected_bytes.h"
#include "term/ansi.h"

namespace razized {
namespace {

using namespace expected;

// A backdrop that fills rows 1 to 24 with shade characters in blue, to see what rows keep.
std::string shadeBackdrop() {
  // The colour is set once for the whole picture. Each row gets its own cursor move, so the
  // picture does not depend on where the cursor stands after the eightieth character of the row
  // before.
  std::string out = fg(1);
  for (int row = 1; row <= 24; ++row) out += at(1, row) + std::string(80, '\xB0');
  return out;
}

class ListPageTest : public DoorTest {
 protected:
  // Compares the whole cell: the 0xB0 byte as the screen shows it, still blue on black. A blank
  // written over the backdrop therefore fails as surely as a letter does.
  void expectShade(int col, int row) {
    EXPECT_EQ(host.screen().cell(col, row), (Cell{U'\u2591', 1, 0})) << col << "," << row;
  }
  // Cells col..col+text-1 show text (ASCII) in fg on black.
  void expectText(int col, int row, const std::string& text, int colour) {
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(host.screen().cell(col + static_cast<int>(i), row),
                (Cell{static_cast<char32_t>(text[i]), colour, 0}))
          << "col " << col + i << " row " << row;
    }
  }
  void expectRun(int col, int row, int count, char32_t ch, int colour) {
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(host.screen().cell(col + i, row), (Cell{ch, colour, 0}))
          << "col " << col + i << " row " << row;
    }
  }
};

// The plain style holds the three field texts and their cursor moves, with no colour and no fill,
// so the test puts the colour in front itself. Field numbers count from 1, hence the -1 on each
// index.
std::string plainRow(const BoardRecord& b, int row) {
  return at(3, row) + b.fields[FIELD_NAME - 1] + at(31, row) + b.fields[FIELD_RIGHT3 - 1] +
         at(54, row) + b.fields[FIELD_RIGHT1 - 1];
}

TEST_F(ListPageTest, NormalRowIsByteExact) {
  loadSampleBoards(3);
  size_t m = mark();
  // Board 1 belongs on row 5. The fills come from the widths: 7 + 18 = 25, 5 + 15 = 20 and 8 + 16
  // = 24. Each fill is dark grey, and cyan is set again after it, the last one included.
  drawRowNormal(1);
  // "Board 1", "node1" and "+1-555-1" filled to 25, 20 and 24 with dots.
  EXPECT_EQ(host.outputSince(m), fg(3) + bg(0) + at(3, 5) + "Board 1" + fg(8) + dots(18) + fg(3) +
                                     at(31, 5) + "node1" + fg(8) + dots(15) + fg(3) + at(54, 5) +
                                     "+1-555-1" + fg(8) + dots(16) + fg(3));
}

TEST_F(ListPageTest, HighlightedRowIsByteExact) {
  loadSampleBoards(3);
  size_t m = mark();
  drawRowHighlighted(2);
  // One colour serves the whole row, because the fill is blanks in the text's own colour. The
  // blanks have to be sent: they cover the dots that a normal row leaves in the same cells.
  EXPECT_EQ(host.outputSince(m), fg(11) + bg(0) + at(3, 6) + "Board 2" + spaces(18) + at(31, 6) +
                                     "node2" + spaces(15) + at(54, 6) + "+1-555-2" + spaces(16));
}

TEST_F(ListPageTest, RedrawIsByteExactInThePlainStyle) {
  loadSampleBoards(2);
  size_t m = mark();
  redrawPage();
  size_t shown = host.findEvent(HostEvent::ShowFile, m);
  // Checked before the index is used to read the event, since a search may find nothing.
  ASSERT_LT(shown, host.events().size());
  EXPECT_EQ(host.events()[shown].text, "RAZIZED");
  EXPECT_EQ(host.outputSince(m, shown), CLEAR);
  // Each row sets cyan anew, but no background and no dots are sent.
  EXPECT_EQ(host.outputSince(shown),
            fg(3) + plainRow(sampleBoard(1), 5) + fg(3) + plainRow(sampleBoard(2), 6));
}

TEST_F(ListPageTest, RowStylesAsTheCallerSeesThem) {
  host.setBackdrop("RAZIZED", shadeBackdrop());
  loadSampleBoards(3);
  redrawPage();
  // The redraw has put all three rows in the plain style. Rows 6 and 7 are now drawn over in the
  // other two, so one screen shows the three styles side by side.
  drawRowNormal(2);
  drawRowHighlighted(3);
  // Plain: cyan text, the backdrop between and after the fields.
  expectText(3, 5, "Board 1", 3);
  // Column 10 is the first after the seven letters of "Board 1", and column 27 is the last of the
  // name's 25.
  expectShade(10, 5);
  expectShade(27, 5);
  expectText(31, 5, "node1", 3);
  expectShade(36, 5);
  // Normal: cyan text, dark grey dots up to each width.
  expectText(3, 6, "Board 2", 3);
  // Each run starts where the text ends and stops at the field's width: 3 + 7 = 10 with 18 dots up
  // to column 27, 31 + 5 = 36 with 15 up to 50, and 54 + 8 = 62 with 16 up to 77.
  expectRun(10, 6, 18, U'\u00B7', 8);
  expectRun(36, 6, 15, U'\u00B7', 8);
  expectText(54, 6, "+1-555-2", 3);
  expectRun(62, 6, 16, U'\u00B7', 8);
  // Highlighted: light cyan text and light cyan blanks, no coloured bar.
  expectText(3, 7, "Board 3", 11);
  // A blank in colour 11 shows that the cell was written, not merely left alone; an untouched cell
  // would still hold the blue shade.
  expectRun(10, 7, 18, U' ', 11);
  expectRun(62, 7, 16, U' ', 11);
  // Columns 28 to 30 and 51 to 53, and everything past column 77, keep the backdrop.
  for (int row = 5; row <= 7; ++row) {
    for (int col : {28, 29, 30, 51, 52, 53, 78, 79, 80}) expectShade(col, row);
  }
  // Row 8 onwards has no board and keeps the backdrop whole.
  expectShade(3, 8);
}

TEST_F(ListPageTest, FullLengthNameGetsNoFill) {
  BoardRecord b = sampleBoard(1);
  b.fields[FIELD_NAME - 1] = std::string(25, 'N');
  writeBoards({b});
  loadList();
  size_t m = mark();
  drawRowNormal(1);
  // With 25 letters there are no dots to send, yet the change to dark grey and back to cyan still
  // goes out. The comparison stops at the cursor move to the second field.
  std::string start = fg(3) + bg(0) + at(3, 5) + std::string(25, 'N') + fg(8) + fg(3) + at(31, 5);
  EXPECT_EQ(host.outputSince(m).substr(0, start.size()), start);
  expectText(3, 5, std::string(25, 'N'), 3);
}

TEST_F(ListPageTest, BoardWithEmptyNameGetsAFullFillButNoPlainRow) {
  BoardRecord b = sampleBoard(1);
  b.fields[FIELD_NAME - 1] = "";
  // The second board is a copy of board 1 without its name, so its other fields still read "node1"
  // and "+1-555-1".
  writeBoards({sampleBoard(1), b});
  loadList();
  redrawPage();
  // The redraw leaves out the whole row of a nameless board, its other fields too. The two row
  // functions make no such exception, as the checks below show.
  EXPECT_EQ(host.screen().rowText(6), "");
  drawRowNormal(2);
  expectRun(3, 6, 25, U'\u00B7', 8);
  expectText(31, 6, "node1", 3);
  drawRowHighlighted(2);
  expectRun(3, 6, 25, U' ', 11);
}

TEST_F(ListPageTest, FieldTextIsNeverAFormat) {
  BoardRecord b = sampleBoard(1);
  // Used as a printf format, this name would read arguments that were not passed, and %n would
  // even write through one.
  b.fields[FIELD_NAME - 1] = "100% %s%d%n";
  writeBoards({b});
  loadList();
  size_t m = mark();
  drawRowHighlighted(1);
  EXPECT_NE(host.outputSince(m).find("100% %s%d%n"), std::string::npos);
  // Thirteen characters are the two blank columns before the name and its eleven characters.
  EXPECT_EQ(host.screen().rowText(5).substr(0, 13), "  100% %s%d%n");
}

TEST_F(ListPageTest, SecondPageShowsBoardsSixteenToThirty) {
  loadSampleBoards(32);
  // Pages count from 0 and boards from 1, so page 1 starts at board 15 * 1 + 1 = 16. Board 30 then
  // lands on row 30 + 4 - 15 = 19, the last row of the list.
  listPage = 1;
  redrawPage();
  EXPECT_EQ(host.screen().rowText(4), "");
  EXPECT_EQ(host.screen().rowText(5).substr(0, 10), "  Board 16");
  EXPECT_EQ(host.screen().rowText(19).substr(0, 10), "  Board 30");
  EXPECT_EQ(host.screen().rowText(20), "");
  EXPECT_EQ(boardRow(30), 19);
  drawRowHighlighted(30);
  EXPECT_EQ(host.screen().cell(3, 19).fg, 11);
}

TEST_F(ListPageTest, LastPartialPageDrawsOnlyItsBoards) {
  host.setBackdrop("RAZIZED", shadeBackdrop());
  // Page 1 holds just boards 16 to 18, on rows 5 to 7. The backdrop proves that the other twelve
  // rows were not touched, not even with blanks.
  loadSampleBoards(18);
  listPage = 1;
  redrawPage();
  expectText(3, 7, "Board 18", 3);
  for (int row = 8; row <= 19; ++row) expectShade(3, row);
}

TEST_F(ListPageTest, LastPageOfAFullTableStaysInsideIt) {
  loadSampleBoards(BOARD_CAPACITY);
  listPage = 10;  // boards 151 to 165, of which 160 to 165 lie outside the table
  redrawPage();
  EXPECT_EQ(host.screen().rowText(5).substr(0, 11), "  Board 151");
  // Board 159 is the ninth on this page and sits on row 13. The redraw has to stop there, at the
  // end of the table, and not after its usual fifteen rows.
  EXPECT_EQ(host.screen().rowText(13).substr(0, 11), "  Board 159");
  for (int row = 14; row <= 19; ++row) EXPECT_EQ(host.screen().rowText(row), "") << row;
}

TEST_F(ListPageTest, RowOperationsOutsideTheTableDrawEmptyBoards) {
  loadSampleBoards(3);
  // Just below the first board, well below it, at the slot count and far beyond it. Each index
  // must act as a board with empty fields: 25 dots for the name when drawn, and no output at all
  // when flashed in.
  for (int16_t index : {int16_t{0}, int16_t{-7}, int16_t{BOARD_SLOTS}, int16_t{30000}}) {
    size_t m = mark();
    drawRowNormal(index);
    std::string out = host.outputSince(m);
    EXPECT_EQ(out.find("Board"), std::string::npos);
    EXPECT_NE(out.find(dots(25)), std::string::npos);
    m = mark();
    drawRowHighlighted(index);
    EXPECT_EQ(host.outputSince(m).find("Board"), std::string::npos);
    m = mark();
    flashInRow(index);
    EXPECT_EQ(host.outputSince(m), "");
  }
}

TEST_F(ListPageTest, WipeClearsRowsTwentyThreeUpToOneEveryFiftyMs) {
  // Every row gets text, row 24 included, to show where the wipe stops.
  for (int row = 1; row <= 24; ++row) {
    gotoXY(1, static_cast<int16_t>(row));
    hostPrint("row");
  }
  size_t m = mark();
  uint64_t start = host.now();
  wipeScreen();
  std::vector<HostEvent> seq(host.events().begin() + static_cast<long>(m), host.events().end());
  // Each of the 23 rows costs three events: the cursor move, the clear and the wait.
  ASSERT_EQ(seq.size(), 23u * 3);
  for (int k = 1; k <= 23; ++k) {
    // The three events of step k. Step 1 clears row 23 and step 23 clears row 1.
    const HostEvent* e = &seq[static_cast<size_t>(3 * (k - 1))];
    EXPECT_EQ(e[0].kind, HostEvent::Write);
    EXPECT_EQ(e[0].text, at(1, 24 - k));
    EXPECT_EQ(e[1].kind, HostEvent::ClearToEol);
    // The clear comes before its own wait, so step 1 happens at the start and step 23 after 22 *
    // 50 = 1100 ms.
    EXPECT_EQ(e[1].timeMs, start + 50u * static_cast<uint64_t>(k - 1));
    EXPECT_EQ(e[2].kind, HostEvent::Delay);
    EXPECT_EQ(e[2].value, 50);
  }
  // The last row is followed by a wait too: 23 * 50 = 1150.
  EXPECT_EQ(host.now() - start, 1150u);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(host.screen().rowText(row), "") << row;
  EXPECT_EQ(host.screen().rowText(24), "row");
}

TEST_F(ListPageTest, LoadFlashesInTheFirstFifteenRows) {
  auto boards = sampleBoards(20);
  boards[2].fields[FIELD_NAME - 1] = "";  // board 3 has no name: no flash, no time
  writeBoards(boards);
  host.emptyPolls(1);
  EXPECT_EQ(run(), RunEnd::HungUp);
  size_t shown = host.findEvent(HostEvent::ShowFile);
  // The first item's text marks the end of the flashing, as the bar is drawn once the rows are
  // done.
  size_t bar = host.findWrite("C0NTiNU", shown);
  ASSERT_LT(bar, host.events().size());
  // Each flashed row: four passes of 50 ms wait, colour, the three fields; no fill, no background.
  std::string expectedBytes;
  std::vector<int64_t> expectedDelays;
  for (int i = 1; i <= 15; ++i) {
    if (i == 3) continue;
    // Dark grey, grey, light cyan, then cyan. The last pass leaves the row just as the plain style
    // draws it, so no redraw is needed afterwards.
    for (int colour : {8, 7, 11, 3}) {
      expectedBytes += fg(colour) + plainRow(boards[static_cast<size_t>(i - 1)], i + 4);
      expectedDelays.push_back(50);
    }
  }
  // The bar's colours and place come right after the last pass.
  EXPECT_EQ(host.outputSince(shown + 1, bar), expectedBytes + fg(15) + bg(1) + at(5, 22));
  // Every pass waits first and then sets its colour.
  EXPECT_EQ(host.events()[shown + 1].kind, HostEvent::Delay);
  std::vector<int64_t> delays;
  for (size_t i = shown + 1; i < bar; ++i) {
    const HostEvent& e = host.events()[i];
    if (e.kind != HostEvent::Delay) continue;
    delays.push_back(e.value);
    const HostEvent& next = host.events()[i + 1];
    // Seven characters ending in m are a colour sequence. The cursor moves end in another letter,
    // so a pass that placed its text before its colour would fail here.
    EXPECT_TRUE(next.kind == HostEvent::Write && next.text.size() == 7 && next.text.back() == 'm')
        << "after delay " << delays.size();
  }
  EXPECT_EQ(delays, expectedDelays);
  // Fourteen rows flash for 4 * 50 = 200 ms each, so the bar's text comes at 2800 ms and nothing
  // else in the opening takes time.
  EXPECT_EQ(host.events()[bar].timeMs, 14u * 200);
  // What the caller sees: fifteen rows in cyan except the nameless one, nothing below.
  EXPECT_EQ(host.screen().rowText(7), "");
  EXPECT_EQ(host.screen().cell(3, 5), (Cell{U'B', 3, 0}));
  EXPECT_EQ(host.screen().rowText(19).substr(0, 10), "  Board 15");
  EXPECT_EQ(host.screen().rowText(20), "");
}

TEST_F(ListPageTest, NewListFlashesNothing) {
  // The test writes no list before the run. The table then counts one board, but no row flashes
  // and no time passes.
  host.emptyPolls(1);
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(boardCount, 1);
  EXPECT_TRUE(host.eventsOf(HostEvent::Delay).empty());
}

}  // namespace
}  // namespace razized
