// The board picker's drawing: what one key redraws, the dotted rows it leaves, idle polling.
#include "screens/picker.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "door_fixture.h"
#include "expected_bytes.h"
#include "screens/list_page.h"
#include "term/keys.h"

namespace razized {
namespace {

using namespace expected;
using PickerTest = DoorTest;

std::string normalRow(int n, int row) {
  BoardRecord b = sampleBoard(n);
  const std::string& name = b.fields[FIELD_NAME - 1];
  const std::string& r3 = b.fields[FIELD_RIGHT3 - 1];
  const std::string& r1 = b.fields[FIELD_RIGHT1 - 1];
  return fg(3) + bg(0) + at(3, row) + name + fg(8) + dots(25 - name.size()) + fg(3) + at(31, row) +
         r3 + fg(8) + dots(20 - r3.size()) + fg(3) + at(54, row) + r1 + fg(8) +
         dots(24 - r1.size()) + fg(3);
}

std::string highlightedRow(int n, int row) {
  BoardRecord b = sampleBoard(n);
  const std::string& name = b.fields[FIELD_NAME - 1];
  const std::string& r3 = b.fields[FIELD_RIGHT3 - 1];
  const std::string& r1 = b.fields[FIELD_RIGHT1 - 1];
  return fg(11) + bg(0) + at(3, row) + name + spaces(25 - name.size()) + at(31, row) + r3 +
         spaces(20 - r3.size()) + at(54, row) + r1 + spaces(24 - r1.size());
}

TEST_F(PickerTest, EachMoveRedrawsTheOldRowNormalAndTheNewOneHighlighted) {
  writeBoards(sampleBoards(3));
  size_t opened = 0, moved = 0, bounced = 0, end = 0;
  steps({"6"});
  host.call([&] { opened = mark(); });
  steps({"2"});
  host.call([&] { moved = mark(); });
  steps({"22"});
  host.call([&] { bounced = mark(); });
  steps({"\x1b[B"});
  host.call([&] { end = mark(); });
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(host.outputSince(opened, moved), normalRow(1, 5) + highlightedRow(2, 6));
  // Down on the last board: drawn normal and at once highlighted again.
  EXPECT_EQ(host.outputSince(bounced, end), normalRow(3, 7) + highlightedRow(3, 7));
}

TEST_F(PickerTest, OpeningHighlightsTheCursorRowOnly) {
  writeBoards(sampleBoards(3));
  size_t barDrawn = 0, opened = 0;
  host.emptyPolls(1).type("6").call([&] { barDrawn = mark(); });
  host.emptyPolls(1).call([&] { opened = mark(); });
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(host.outputSince(barDrawn, opened), highlightedRow(1, 5));
  // Left open with no key: nothing more is drawn while it polls.
  EXPECT_EQ(host.outputSince(opened), "");
  EXPECT_GE(host.polls(), ScriptedHost::HANG_UP_POLLS);
}

TEST_F(PickerTest, RowsLeftBehindKeepTheirDotsUntilTheNextRedraw) {
  writeBoards(sampleBoards(20));
  steps({"6", "22"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  for (int row : {5, 6}) {
    EXPECT_EQ(host.screen().cell(3, row).fg, 3) << row;
    EXPECT_EQ(host.screen().cell(27, row), (Cell{U'\u00B7', 8, 0})) << row;
  }
  EXPECT_EQ(host.screen().cell(3, 7).fg, 11);
  EXPECT_EQ(host.screen().cell(27, 7), (Cell{U' ', 11, 0}));
  EXPECT_EQ(host.screen().cell(27, 8).ch, U' ');  // plain rows have no fill
  EXPECT_EQ(host.screen().cell(3, 8).fg, 3);
}

TEST_F(PickerTest, PageTurnRedrawsPlainThenReopensOnTheNewRow) {
  writeBoards(sampleBoards(20));
  size_t turned = 0;
  steps({"6", std::string(14, '2')});
  host.call([&] { turned = mark(); });
  steps({"2"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  std::string out = host.outputSince(turned);
  // Row 15 normal, then the page cleared and redrawn, the bar, and board 16 highlighted.
  ASSERT_EQ(out.substr(0, normalRow(15, 19).size()), normalRow(15, 19));
  EXPECT_NE(out.find(CLEAR), std::string::npos);
  size_t bar = out.find(menuBar(2));
  ASSERT_NE(bar, std::string::npos);
  EXPECT_EQ(out.substr(bar + menuBar(2).size()), highlightedRow(16, 5));
  for (int row = 6; row <= 9; ++row) EXPECT_EQ(host.screen().cell(3, row).fg, 3);
  EXPECT_EQ(host.screen().rowText(10), "");
  EXPECT_EQ(listPage, 1);
}

TEST_F(PickerTest, LocalCursorKeysDriveThePicker) {
  writeBoards(sampleBoards(5));
  host.emptyPolls(1).localKey(KEY_RIGHT).emptyPolls(2);
  host.localKey(KEY_DOWN).emptyPolls(1).localKey(KEY_DOWN).emptyPolls(1);
  host.localKey(KEY_UP).emptyPolls(1);
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(menuChoice, 2);
  EXPECT_EQ(pickIndex, 2);
  EXPECT_EQ(host.screen().cell(3, 6).fg, 11);
}

// The caller sits on board 18 (page 1) and leaves for the add form while another node deletes
// boards 1 to 10. The save brings the table down to eleven boards, the new one last.
class ShrunkListTest : public PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    writeBoards(sampleBoards(20));
    steps({"6"});
    for (int n = 1; n < 18; ++n) steps({"2"});
    steps({"6"});
    host.call([&] {
      auto theirs = sampleBoards(20);
      theirs.erase(theirs.begin(), theirs.begin() + 10);
      writeBoards(theirs);
    });
    steps({"\r"});
    for (const std::string& field : sampleBoard(21).fields) host.answer(field);
  }
};

TEST_F(ShrunkListTest, PageAfterTheAddIsOnTheListWithItsBar) {
  int pageAfterAdd = -1;
  std::string row15, row22;
  host.call([&] {
    pageAfterAdd = listPage;
    row15 = host.screen().rowText(15);
    row22 = host.screen().rowText(22);
  });
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(boardCount, 11);
  EXPECT_EQ(pageAfterAdd, 0);
  EXPECT_EQ(row15.substr(0, 10), "  Board 21");  // the new board, last on page 0
  EXPECT_NE(row22.find("ADD B0ARD"), std::string::npos);
  EXPECT_EQ(host.screen().cell(46, 22), (Cell{U'A', 15, 1}));
}

TEST_F(ShrunkListTest, PickerReopenedAfterwardsShowsTheBarAndACursorOnTheList) {
  steps({"4"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(menuChoice, 2);
  EXPECT_EQ(pickIndex, 11);
  EXPECT_EQ(listPage, 0);
  EXPECT_EQ(host.screen().cell(22, 22), (Cell{U'i', 15, 1}));
  EXPECT_EQ(host.screen().cell(5, 22), (Cell{U'C', 7, 0}));
  EXPECT_EQ(host.screen().cell(3, 15), (Cell{U'B', 11, 0}));  // board 11 highlighted
}

// However the cursor came to lie off the list, the picker puts it back on the last board and
// turns to its page as a page turn does: the page, then the bar, then the highlight.
TEST_F(PickerTest, CursorOffTheListTurnsToTheLastPageWithTheBar) {
  writeBoards(sampleBoards(20));
  size_t opened = 0;
  host.emptyPolls(1).call([&] {
    pickIndex = 40;
    opened = mark();
  });
  steps({"6"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(pickIndex, 20);
  EXPECT_EQ(listPage, 1);
  std::string out = host.outputSince(opened);
  size_t page = out.find(CLEAR);
  size_t bar = out.find(menuBar(2), page);
  ASSERT_NE(page, std::string::npos);
  ASSERT_NE(bar, std::string::npos);
  EXPECT_EQ(out.substr(bar + menuBar(2).size()), highlightedRow(20, 9));
}

}  // namespace
}  // namespace razized
