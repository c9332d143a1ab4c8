// The info screen, the add form and deletion, each run through the door as a caller would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boards/list_file.h"
#include "bytes.h"
#include "door/door.h"
#include "door_fixture.h"
#include "expected_bytes.h"
#include "files/files.h"
#include "screens/list_page.h"
#include "screens/picker.h"

namespace razized {
namespace {

using namespace expected;

struct Place {
  int field, col, row;
};
constexpr Place INFO_PLACES[FIELD_COUNT] = {
    {FIELD_NAME, 19, 11},   {FIELD_LEFT2, 19, 12},  {FIELD_LEFT3, 19, 13},  {FIELD_LEFT4, 19, 14},
    {FIELD_RIGHT1, 55, 11}, {FIELD_RIGHT2, 55, 12}, {FIELD_RIGHT3, 55, 13}, {FIELD_RIGHT4, 55, 14},
    {FIELD_NOTE1, 19, 16},  {FIELD_NOTE2, 19, 17},
};

std::vector<int64_t> delaysBetween(const ScriptedHost& host, size_t from, size_t to) {
  std::vector<int64_t> out;
  for (size_t i = from; i < to && i < host.events().size(); ++i) {
    if (host.events()[i].kind == HostEvent::Delay) out.push_back(host.events()[i].value);
  }
  return out;
}

size_t countOf(const ScriptedHost& host, HostEvent::Kind kind, size_t from = 0) {
  size_t n = 0;
  for (size_t i = from; i < host.events().size(); ++i) n += host.events()[i].kind == kind;
  return n;
}

size_t findShow(const ScriptedHost& host, const std::string& name, size_t from = 0) {
  for (size_t i = from; i < host.events().size(); ++i) {
    if (host.events()[i].kind == HostEvent::ShowFile && host.events()[i].text == name) return i;
  }
  return host.events().size();
}

// The bytes of the ten fields fading in, in order, each in its four colours.
std::string fadeOf(const BoardRecord& board) {
  std::string fade;
  for (const Place& p : INFO_PLACES) {
    for (int colour : {8, 7, 15, 11})
      fade += at(p.col, p.row) + fg(colour) + board.fields[p.field - 1];
  }
  return fade;
}

using InfoScreenTest = DoorTest;

TEST_F(InfoScreenTest, FieldsFadeInAtTheirPlacesThenThePageReturns) {
  auto boards = sampleBoards(3);
  boards[1].fields[FIELD_NAME - 1] = std::string(25, 'Z');
  boards[1].fields[FIELD_NOTE2 - 1] = std::string(40, 'q');
  boards[1].fields[FIELD_LEFT3 - 1] = "doors.copperlantern.org:2323";
  boards[1].fields[FIELD_RIGHT2 - 1] = "%s 100%";
  writeBoards(boards);
  size_t enter = 0;
  steps({"6", "2"});
  host.call([&] { enter = host.events().size(); });
  steps({"\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  const BoardRecord& b = boards[1];

  // The row is drawn normal first, then the screen cleared and BOARDVWR shown.
  size_t shown = findShow(host, "BOARDVWR", enter);
  ASSERT_LT(shown, host.events().size());
  std::string before = host.outputSince(enter, shown);
  ASSERT_GE(before.size(), CLEAR.size());
  EXPECT_EQ(before.substr(before.size() - CLEAR.size()), CLEAR);
  EXPECT_NE(before.find(fg(8) + dots(15)), std::string::npos);  // node2 filled to 20

  size_t tab = host.findWrite("\t", shown);
  ASSERT_LT(tab, host.events().size());
  EXPECT_EQ(host.events()[tab].text, "\t");
  EXPECT_TRUE(host.events()[tab].control);  // handed to the host as its control byte
  EXPECT_EQ(host.outputSince(shown + 1, tab), fadeOf(b));
  EXPECT_EQ(delaysBetween(host, shown, tab), std::vector<int64_t>(40, 100));
  // Each wait follows its print: the last field's last step waits before the tab.
  EXPECT_EQ(host.events()[tab - 1].kind, HostEvent::Delay);
  EXPECT_EQ(host.events()[tab].timeMs - host.events()[shown].timeMs, 4000u);

  // What the caller saw just before the tab: every value in light cyan at its place.
  VtScreen seen;
  seen.feedCp437(host.outputSince(findShow(host, "BOARDVWR") - 1, tab));
  for (const Place& p : INFO_PLACES) {
    const std::string& text = b.fields[p.field - 1];
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(seen.cell(p.col + static_cast<int>(i), p.row),
                (Cell{static_cast<char32_t>(text[i]), 11, 0}))
          << "field " << p.field << " char " << i;
    }
    EXPECT_EQ(seen.cell(p.col + static_cast<int>(text.size()), p.row).ch, U' ');
  }
  EXPECT_EQ(seen.cell(43, 11).ch, U'Z');  // a full name ends at column 43
  EXPECT_EQ(seen.cell(46, 13).ch, U'3');  // a full address at column 46
  EXPECT_EQ(seen.cell(58, 17).ch, U'q');  // a full note ends at column 58

  // Then the wipe, the page again, the bar with item 2, and the picker back on board 2.
  std::string wipe;
  for (int k = 1; k <= 23; ++k) wipe += at(1, 24 - k) + CLEAR_EOL;
  size_t page = findShow(host, "RAZIZED", tab);
  ASSERT_LT(page, host.events().size());
  EXPECT_EQ(host.outputSince(tab + 1, page), wipe + CLEAR);
  EXPECT_EQ(delaysBetween(host, tab, page), std::vector<int64_t>(23, 50));
  EXPECT_EQ(menuChoice, 2);
  EXPECT_EQ(pickIndex, 2);
  EXPECT_EQ(host.screen().cell(3, 6), (Cell{U'Z', 11, 0}));
  EXPECT_EQ(host.screen().cell(3, 5), (Cell{U'B', 3, 0}));  // plain again after the redraw
}

// What the host says of a board's checks: one line below the notes, drawn at once after the
// fields in cyan, before the tab; the screen keeps its four seconds.
TEST_F(InfoScreenTest, TheHostsCheckLineIsDrawnBelowTheNotes) {
  auto boards = sampleBoards(3);
  writeBoards(boards);
  host.setCheckLines([](const HostBoardFields& board) {
    return board[FIELD_NAME - 1] == sampleBoard(2).fields[FIELD_NAME - 1]
               ? std::string("answered 3 days ago")
               : std::string();
  });
  steps({"6", "2", "\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  ASSERT_EQ(host.checkLinesAsked().size(), 1u);
  EXPECT_EQ(host.checkLinesAsked()[0], boards[1].fields);

  size_t shown = findShow(host, "BOARDVWR");
  size_t tab = host.findWrite("\t", shown);
  ASSERT_LT(tab, host.events().size());
  EXPECT_EQ(host.outputSince(shown + 1, tab),
            fadeOf(boards[1]) + at(19, 18) + fg(3) + "answered 3 days ago");
  EXPECT_EQ(delaysBetween(host, shown, tab), std::vector<int64_t>(40, 100));
  EXPECT_EQ(host.events()[tab].timeMs - host.events()[shown].timeMs, 4000u);

  VtScreen seen;
  seen.feedCp437(host.outputSince(shown - 1, tab));
  std::string line = "answered 3 days ago";
  for (size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(seen.cell(19 + static_cast<int>(i), 18), (Cell{static_cast<char32_t>(line[i]), 3, 0}))
        << i;
  }
  EXPECT_EQ(seen.cell(19 + static_cast<int>(line.size()), 18).ch, U' ');
}

// A line the host has no words for draws nothing at all; one with control bytes draws them
// as "?", as board text is drawn.
struct CheckLineCase {
  const char* name;
  std::string line;
  std::string drawn;  // after the fields, before the tab
};

void PrintTo(const CheckLineCase& c, std::ostream* os) {
  *os << c.name << ": " << quotedBytes(c.line);
}

class CheckLineTest : public DoorTest, public ::testing::WithParamInterface<CheckLineCase> {};

TEST_P(CheckLineTest, IsDrawnAfterTheFieldsAsText) {
  const CheckLineCase& c = GetParam();
  writeBoards(sampleBoards(1));
  host.setCheckLines([&](const HostBoardFields&) { return c.line; });
  steps({"6", "\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  size_t shown = findShow(host, "BOARDVWR");
  size_t tab = host.findWrite("\t", shown);
  ASSERT_LT(tab, host.events().size());
  EXPECT_EQ(host.outputSince(shown + 1, tab), fadeOf(sampleBoard(1)) + c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Lines, CheckLineTest,
                         ::testing::Values(CheckLineCase{"Empty", "", ""},
                                           CheckLineCase{
                                               "ControlBytes", "no answer\x1b[2J for 12 days",
                                               at(19, 18) + fg(3) + "no answer?[2J for 12 days"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(InfoScreenTest, EmptyFieldDrawsNothingButTakesItsTime) {
  auto boards = sampleBoards(1);
  boards[0].fields[FIELD_LEFT3 - 1] = "";
  writeBoards(boards);
  steps({"6", "\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  size_t shown = findShow(host, "BOARDVWR");
  size_t tab = host.findWrite("\t", shown);
  ASSERT_LT(tab, host.events().size());
  EXPECT_EQ(delaysBetween(host, shown, tab).size(), 40u);
  std::string out = host.outputSince(shown, tab);
  EXPECT_NE(out.find(at(19, 13) + fg(8) + at(19, 13) + fg(7)), std::string::npos);
}

TEST_F(InfoScreenTest, BoardWithoutANameOpensNothing) {
  auto boards = sampleBoards(2);
  boards[1].fields[FIELD_NAME - 1] = "";
  writeBoards(boards);
  size_t enter = 0;
  uint64_t at_ = 0;
  steps({"6", "2"});
  host.call([&] {
    enter = host.events().size();
    at_ = host.now();
  });
  steps({"\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(findShow(host, "BOARDVWR"), host.events().size());
  EXPECT_EQ(findShow(host, "RAZIZED", enter), host.events().size());  // the page is not redrawn
  EXPECT_EQ(host.now(), at_);
  // Row normal, the bar with item 2, the row highlighted again.
  std::string out = host.outputSince(enter);
  std::string normal = fg(3) + bg(0) + at(3, 6) + fg(8) + dots(25);
  EXPECT_EQ(out.substr(0, normal.size()), normal);
  EXPECT_NE(out.find(menuBar(2)), std::string::npos);
  EXPECT_EQ(menuChoice, 2);
  EXPECT_EQ(pickIndex, 2);
  EXPECT_EQ(host.screen().cell(3, 6), (Cell{U' ', 11, 0}));
}

using AddFormTest = DoorTest;

const std::vector<std::string> NEW_BOARD = {
    "The New Board", "NB",     "Jane Sysop", "1:234/5",         "+1-555-0100",
    "33600",         "telnet", "24h",        "First note line", "Second note line"};

BoardRecord newBoard() {
  BoardRecord r;
  for (size_t i = 0; i < NEW_BOARD.size(); ++i) r.fields[i] = NEW_BOARD[i];
  return r;
}

TEST_F(AddFormTest, AsksTenFieldsAtTheirPlacesAndAppendsTheBoard) {
  auto boards = sampleBoards(2);
  writeBoards(boards);
  size_t enter = 0;
  steps({"66"});
  host.call([&] { enter = host.events().size(); });
  steps({"\r"});
  answers(NEW_BOARD);
  EXPECT_EQ(run(), RunEnd::HungUp);

  boards.push_back(newBoard());
  EXPECT_EQ(readList(), listFileText(boards));
  EXPECT_EQ(tableBoards(), boards);

  // Bell, wipe, clear, BOARDADD, 0x06, then the inputs.
  const auto& ev = host.events();
  ASSERT_GT(ev.size(), enter);
  EXPECT_EQ(ev[enter].text, "\x07");
  size_t shown = findShow(host, "BOARDADD", enter);
  ASSERT_LT(shown, ev.size());
  std::string wipe;
  for (int k = 1; k <= 23; ++k) wipe += at(1, 24 - k) + CLEAR_EOL;
  EXPECT_EQ(host.outputSince(enter, shown), "\x07" + wipe + CLEAR);
  EXPECT_EQ(ev[shown + 1].text, "\x06");
  EXPECT_TRUE(ev[shown + 1].control);
  EXPECT_FALSE(ev[enter].control);  // the bell is text
  auto inputs = host.eventsOf(HostEvent::InputField);
  ASSERT_EQ(inputs.size(), 10u);
  const int limits[10] = {25, 2, 28, 10, 15, 12, 15, 10, 40, 40};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(inputs[i].value, limits[i]) << "input " << i + 1;
    EXPECT_EQ(inputs[i].flags, FIELD_PLAIN) << "input " << i + 1;
    EXPECT_EQ(inputs[i].cursor, std::make_pair(INFO_PLACES[i].col, INFO_PLACES[i].row))
        << "input " << i + 1;
  }
  // Afterwards: a second wipe, the page with the new board, the bar with item 3.
  EXPECT_EQ(countOf(host, HostEvent::ClearToEol, enter), 46u);
  EXPECT_EQ(findShow(host, "RAZIZED", shown) < ev.size(), true);
  EXPECT_EQ(host.screen().rowText(7).substr(0, 15), "  The New Board");
  EXPECT_EQ(host.screen().cell(3, 7).fg, 3);
  EXPECT_EQ(menuChoice, 3);
  EXPECT_EQ(boardCount, 3);
}

TEST_F(AddFormTest, EmptyNameCancelsAndLeavesTheFileAlone) {
  writeBoards(sampleBoards(2));
  std::string before = readList();
  size_t enter = 0;
  steps({"66"});
  host.call([&] { enter = host.events().size(); });
  steps({"\r"});
  answers({""});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), before);
  EXPECT_EQ(boardCount, 2);
  EXPECT_EQ(host.eventsOf(HostEvent::InputField).size(), 1u);
  for (int f = 1; f <= FIELD_COUNT; ++f) EXPECT_STREQ(boardField(3, f), "");
  EXPECT_EQ(countOf(host, HostEvent::ClearToEol, enter), 46u);
  EXPECT_LT(findShow(host, "RAZIZED", findShow(host, "BOARDADD")), host.events().size());
  EXPECT_EQ(menuChoice, 3);
}

TEST_F(AddFormTest, BlankNameCountsAndOtherFieldsMayBeEmpty) {
  writeList("");
  steps({"66", "\r"});
  answers({" ", "", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), " " + std::string(10, '\n'));
  EXPECT_EQ(boardCount, 1);
}

TEST_F(AddFormTest, OpensAtNinetyNineAndRefusesAtOneHundred) {
  writeBoards(sampleBoards(99));
  steps({"66", "\r", "\r", "\r"});
  answers(NEW_BOARD);
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(boardCount, 100);
  EXPECT_EQ(boardsInListText(readList()).size(), 100u);
  EXPECT_EQ(boardsInListText(readList()).back(), newBoard());
  EXPECT_EQ(host.eventsOf(HostEvent::InputField).size(), 10u);
  EXPECT_EQ(host.answersLeft(), 0u);
  size_t bells = 0;
  for (const HostEvent& e : host.eventsOf(HostEvent::Write)) bells += e.text == "\x07";
  EXPECT_EQ(bells, 1u);
  EXPECT_EQ(menuChoice, 3);
}

TEST_F(AddFormTest, NewBoardBeyondTheCurrentPageIsNotShown) {
  writeBoards(sampleBoards(15));
  steps({"66", "\r"});
  answers(NEW_BOARD);
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(boardCount, 16);
  EXPECT_EQ(host.screen().text().find("The New Board"), std::string::npos);
  EXPECT_EQ(host.screen().rowText(19).substr(0, 10), "  Board 15");
}

TEST_F(AddFormTest, LongerAnswersAreCutToTheFieldLimits) {
  writeList("");
  steps({"66", "\r"});
  answers(std::vector<std::string>(10, std::string(60, 'w')));
  EXPECT_EQ(run(), RunEnd::HungUp);
  const size_t limits[10] = {25, 2, 28, 10, 15, 12, 15, 10, 40, 40};
  ASSERT_EQ(boardCount, 1);
  for (int f = 1; f <= FIELD_COUNT; ++f) {
    EXPECT_EQ(std::string(boardField(1, f)), std::string(limits[f - 1], 'w')) << f;
  }
  // A 15-character right3 comes back whole on the next load.
  resetDoorState();
  loadList();
  EXPECT_EQ(std::string(boardField(1, FIELD_RIGHT3)), std::string(15, 'w'));
}

// Deletion: the cursor placed on board `cursor`, then Enter in the delete picker.
struct DeleteCase {
  const char* name;
  int boards;
  int cursor;
  int16_t boardCount;
  int16_t pickIndex;
  int16_t listPage;
  std::vector<int> left;  // sample board numbers left, in order
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class DeleteTest : public DoorTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesTheBoardAndPlacesPageAndCursor) {
  const DeleteCase& c = GetParam();
  writeBoards(sampleBoards(c.boards));
  size_t savedAt = 0;
  StepWatch noteSave([&](ReplaceStep step) {
    if (step == ReplaceStep::Done) savedAt = host.events().size();
    return 0;
  });
  listObserver = &noteSave;
  size_t enter = 0;
  steps({"666", std::string(static_cast<size_t>(c.cursor - 1), '2')});
  host.call([&] { enter = host.events().size(); });
  steps({"\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);

  std::vector<BoardRecord> left;
  for (int n : c.left) left.push_back(sampleBoard(n));
  EXPECT_EQ(boardCount, c.boardCount);
  EXPECT_EQ(pickIndex, c.pickIndex);
  EXPECT_EQ(listPage, c.listPage);
  EXPECT_EQ(menuChoice, 1);
  EXPECT_EQ(readList(), listFileText(left));
  EXPECT_EQ(tableBoards(), left);
  for (int f = 1; f <= FIELD_COUNT; ++f) EXPECT_STREQ(boardField(c.boards, f), "");
  // The file is rewritten before the page is redrawn, and nothing is drawn between the Enter
  // and the redraw but what the redraw itself clears.
  size_t page = findShow(host, "RAZIZED", enter);
  ASSERT_LT(page, host.events().size());
  EXPECT_GE(savedAt, enter);
  EXPECT_LT(savedAt, page);
  // The page on screen: the boards of listPage, plain, and the bar with item 1.
  for (int row = 5; row <= 19; ++row) {
    size_t index = static_cast<size_t>(15 * c.listPage + row - 5);
    std::string shown = host.screen().rowText(row);
    if (index < left.size()) {
      EXPECT_EQ(shown.substr(0, 2 + left[index].fields[0].size()), "  " + left[index].fields[0]);
      EXPECT_EQ(host.screen().cell(3, row).fg, 3) << row;
    } else {
      EXPECT_EQ(shown, "") << row;
    }
  }
  EXPECT_EQ(host.screen().cell(5, 22), (Cell{U'C', 15, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    ::testing::Values(DeleteCase{"MiddleOfThree", 3, 2, 2, 2, 0, {1, 3}},
                      DeleteCase{"FirstOfThree", 3, 1, 2, 1, 0, {2, 3}},
                      DeleteCase{"LastOfThree", 3, 3, 2, 2, 0, {1, 2}},
                      DeleteCase{"OnlyBoardOfTheLastPage",
                                 16,
                                 16,
                                 15,
                                 15,
                                 0,
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
                      DeleteCase{"FirstOfTwoOnTheLastPage",
                                 17,
                                 16,
                                 16,
                                 16,
                                 1,
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}},
                      DeleteCase{"OnlyBoard", 1, 1, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<DeleteCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(DoorTest, AfterDeletingTheOnlyBoardTheNextPickerOpensOnBoardOne) {
  writeBoards(sampleBoards(1));
  steps({"666", "\r", "66", "\r"});
  answers(NEW_BOARD);
  steps({"4"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), listFileText({newBoard()}));
  EXPECT_EQ(menuChoice, 2);
  EXPECT_EQ(pickIndex, 1);
  EXPECT_EQ(listPage, 0);
  EXPECT_EQ(host.screen().cell(3, 5), (Cell{U'T', 11, 0}));
}

TEST_F(DoorTest, DeleteAfterAnotherNodeShrankTheListKeepsPageAndCursorValid) {
  writeBoards(sampleBoards(17));
  // While this caller sits on board 16 (page 1), another node deletes boards 1 to 6.
  steps({"666", std::string(16, '2')});
  host.call([&] {
    auto theirs = sampleBoards(17);
    theirs.erase(theirs.begin(), theirs.begin() + 6);
    writeBoards(theirs);
  });
  steps({"\r", "6"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  auto expectedLeft = sampleBoards(17);
  expectedLeft.erase(expectedLeft.begin() + 15);
  expectedLeft.erase(expectedLeft.begin(), expectedLeft.begin() + 6);
  EXPECT_EQ(readList(), listFileText(expectedLeft));
  EXPECT_EQ(boardCount, 10);
  EXPECT_EQ(listPage, 0);
  EXPECT_GE(pickIndex, 1);
  EXPECT_LE(pickIndex, boardCount);
  EXPECT_EQ(host.screen().rowText(5).substr(0, 9), "  Board 7");
}

}  // namespace
}  // namespace razized
