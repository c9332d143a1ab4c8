// The door's run: the caller test, the opening, the menu bar and its state table, the credits.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "door/door.h"
#include "door_fixture.h"
#include "expected_bytes.h"
#include "screens/list_page.h"
#include "screens/picker.h"
#include "term/keys.h"

namespace razized {
namespace {

using namespace expected;

class MenuTest : public DoorTest {
 protected:
  // The bar as the caller sees it: the selected item white on blue, the rest grey on black.
  void expectBarSelected(int selected) {
    // The texts are the raw bytes the door sends, so the 0xEE bytes stand here unconverted.
    const char* texts[4] = {"C0NTiNU\xEE", "iNF0 AB0UT B0ARD", "ADD B0ARD",
                            "D\xEEL\xEET\xEE B0ARD"};
    for (int item = 1; item <= 4; ++item) {
      // The first cell of an item stands for its colours. Items count from 1 and the column table
      // from 0.
      Cell c = host.screen().cell(MENU_COLUMNS[item - 1], 22);
      EXPECT_EQ(c.fg, item == selected ? 15 : 7) << "item " << item;
      EXPECT_EQ(c.bg, item == selected ? 1 : 0) << "item " << item;
    }
    std::string row = host.screen().rowText(22);
    for (const char* t : texts) {
      // Each text goes through a screen of its own, so it gets the same conversion from code page
      // 437 as the row it is looked for in.
      VtScreen probe;
      probe.feedCp437(t);
      EXPECT_NE(row.find(probe.rowText(1)), std::string::npos) << row;
    }
  }
};

TEST_F(MenuTest, CallerWithoutTheFlagSeesNothing) {
  // Bit 0x2 is clear in all four values, and the last one has every other bit set, so no other
  // flag can stand in for it.
  for (uint32_t flags : {0x0u, 0x1u, 0x4u, 0xFFFFFFFDu}) {
    ScriptedHost h;
    h.setFlags(flags);
    h.type("\r");
    EXPECT_EQ(runDoor(h), RunEnd::FlagMissing) << flags;
    EXPECT_EQ(h.output(), "") << flags;
    // The key handler is installed before the flag is tested, and then the run ends: no output, no
    // key read from the script's effect on screen, and no list file made.
    ASSERT_EQ(h.events().size(), 1u) << flags;
    EXPECT_EQ(h.events()[0].kind, HostEvent::InstallHandler);
    EXPECT_EQ(h.events()[0].value, HANDLER_LOCAL_KEY);
    EXPECT_FALSE(std::filesystem::exists(h.directory() + "/RAZIZED.DAT"));
  }
}

// A host that fails in a way of its own (no end of the run) still leaves no host bound: nothing
// of the door runs on a host that is gone.
TEST(RunDoorTest, UnbindsTheHostOnEveryWayOut) {
  ScriptedHost h;
  h.setFlags(CALLER_FLAG_DOOR);
  // The script throws from inside the run. This is not one of the ends that runDoor turns into a
  // RunEnd, so the exception must reach the caller, with the host unbound on the way.
  h.call([] { throw std::runtime_error("the host failed"); });
  EXPECT_THROW(runDoor(h), std::runtime_error);
  EXPECT_FALSE(hostBound());
}

TEST_F(MenuTest, OpeningAndClosingHappenInOrder) {
  host.setFlags(0xFFFFFFFF);
  // An empty list has no rows to draw or flash, so the bar follows the picture directly and the
  // event numbers below hold.
  writeList("");
  host.type("\r");
  EXPECT_EQ(run(), RunEnd::Returned);
  const auto& ev = host.events();
  ASSERT_GE(ev.size(), 6u);
  EXPECT_EQ(ev[0].kind, HostEvent::InstallHandler);
  EXPECT_EQ(ev[0].value, HANDLER_LOCAL_KEY);
  EXPECT_NE(host.handler(), nullptr);
  EXPECT_EQ(ev[1].kind, HostEvent::Write);
  EXPECT_EQ(ev[1].text, CLEAR);
  EXPECT_EQ(ev[2].kind, HostEvent::MenuFunction);
  EXPECT_EQ(ev[2].value, 20);
  EXPECT_EQ(ev[2].text, "OFF /Q");
  EXPECT_EQ(ev[3].text, CLEAR);
  EXPECT_EQ(ev[4].kind, HostEvent::ShowFile);
  EXPECT_EQ(ev[4].text, "RAZIZED");
  // The bar is sixteen writes, events 5 to 20: foreground, background, cursor move and text for
  // each of four items.
  EXPECT_EQ(host.outputSince(5, 5 + 16), menuBar(1));
  EXPECT_EQ(ev.back().kind, HostEvent::MenuFunction);
  EXPECT_EQ(ev.back().value, 20);
  EXPECT_EQ(ev.back().text, "ON /Q");
  // The quiet switch is turned off once and on once. A second pair, or a missing one, would fail
  // here.
  EXPECT_EQ(host.eventsOf(HostEvent::MenuFunction).size(), 2u);
  EXPECT_EQ(host.eventsOf(HostEvent::InstallHandler).size(), 1u);
}

TEST_F(MenuTest, BarIsByteExactAndShowsTheSelection) {
  writeList("");
  steps({"6"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  size_t first = host.findWrite("C0NTiNU");
  ASSERT_GE(first, 3u);
  // An item's text is its fourth write, so the bar starts three events before the first text. Two
  // bars of sixteen writes follow each other with nothing between them, as the empty list gives
  // the picker no row to draw.
  EXPECT_EQ(host.outputSince(first - 3, first - 3 + 32), menuBar(1) + menuBar(2));
  expectBarSelected(2);
  // The bar's texts, cell by cell, with the 0xEE bytes shown as epsilon.
  EXPECT_EQ(host.screen().cell(12, 22), (Cell{U'\u03B5', 7, 0}));
  // The selected item's text fills columns 22 to 37, and its first and last letters are checked.
  EXPECT_EQ(host.screen().cell(22, 22), (Cell{U'i', 15, 1}));
  EXPECT_EQ(host.screen().cell(37, 22), (Cell{U'D', 15, 1}));
}

TEST_F(MenuTest, KeysWithoutAMeaningOnTheBarAreDroppedWithoutARedraw) {
  writeList("");
  size_t barsBefore = 0;
  // The empty poll lets the door finish drawing and start to wait, so the size is taken with the
  // bar complete.
  host.emptyPolls(1).call([&] { barsBefore = host.output().size(); });
  // The last ESC stands alone. It could be the start of a cursor key, so the script adds the empty
  // polls that end the wait for the rest.
  host.type("\x1b[A\x1b[B\x1b[H\x1b[K8 2xq\x1b").emptyPolls(ESC_WAIT_POLLS);
  host.localKey(0x2E00).localKey(0x3B00).emptyPolls(3);
  size_t after = 0;
  host.call([&] { after = host.output().size(); });
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_GT(barsBefore, 0u);
  // Equal sizes mean that not one byte was sent, not even the same bar over again.
  EXPECT_EQ(after, barsBefore);
  EXPECT_EQ(menuChoice, 1);
}

TEST_F(MenuTest, EnterOnFirstItemWipesShowsCreditsAndLeaves) {
  writeBoards(sampleBoards(2));
  size_t m = 0;
  uint64_t start = 0;
  // The marks are taken once the door waits at the bar, so everything after them comes from the
  // Enter key.
  host.emptyPolls(1).call([&] {
    m = host.events().size();
    start = host.now();
  });
  host.type("\r");
  EXPECT_EQ(run(), RunEnd::Returned);
  std::string wipe;
  for (int k = 1; k <= 23; ++k) wipe += at(1, 24 - k) + CLEAR_EOL;
  std::string credits;
  // Five frames overwrite one another at the top left, from dark grey up to white and back down.
  for (int colour : {8, 7, 15, 7, 8}) credits += at(1, 1) + fg(colour) + "KAT4L0GiX by !QUiLLFOX!";
  EXPECT_EQ(host.outputSince(m), wipe + CLEAR + credits + CLEAR);
  std::vector<int64_t> delays;
  for (size_t i = m; i < host.events().size(); ++i) {
    if (host.events()[i].kind == HostEvent::Delay) delays.push_back(host.events()[i].value);
  }
  // The wipe's 23 waits come first, then the frames' five, which add up to 700 ms. The white frame
  // stays longest.
  std::vector<int64_t> expectedDelays(23, 50);
  for (int64_t ms : {100, 100, 300, 100, 100}) expectedDelays.push_back(ms);
  EXPECT_EQ(delays, expectedDelays);
  EXPECT_EQ(host.now() - start, 1150u + 700u);
  // Each frame's wait comes after its line is printed.
  size_t bright = host.findWrite(fg(15), m);
  // The search began at m because the selected item on the bar uses the same white. Two more
  // events must follow, the text and its wait, before they are read.
  ASSERT_LT(bright + 2, host.events().size());
  EXPECT_EQ(host.events()[bright + 1].text, "KAT4L0GiX by !QUiLLFOX!");
  EXPECT_EQ(host.events()[bright + 2].kind, HostEvent::Delay);
  EXPECT_EQ(host.events()[bright + 2].value, 300);
  EXPECT_EQ(host.events().back().text, "ON /Q");
  // The last clear leaves all 24 rows blank.
  EXPECT_EQ(host.screen().text(), std::string(24, '\n'));
}

TEST_F(MenuTest, LocalKeysMoveTheBar) {
  writeList("");
  // From item 1, two rights and a left end on item 2. The empty poll after each key gives the door
  // a turn before the next one.
  host.emptyPolls(1).localKey(KEY_RIGHT).emptyPolls(1).localKey(KEY_RIGHT).emptyPolls(1);
  host.localKey(KEY_LEFT).emptyPolls(1);
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(host.localKeyResults(), (std::vector<int16_t>{1, 1, 1}));
  EXPECT_EQ(menuChoice, 2);
  expectBarSelected(2);
}

// One run per row of the menu and picker state table.
struct Transition {
  const char* name;
  int boards;
  std::vector<std::string> steps;  // each step's keys, then one poll that finds nothing
  int16_t menuChoice;
  // The board under the cursor, counted from 1 over the whole list and not per page. It is 1 for
  // an empty table too.
  int16_t pickIndex;
  int16_t listPage;
  // Judged by what is on screen: the picker counts as open when its row is highlighted.
  bool pickerOpen;
};

// Lets a failed case print its name instead of the raw bytes of the struct.
void PrintTo(const Transition& c, std::ostream* os) {
  *os << c.name;
}

class MenuTransitionTest : public MenuTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(MenuTransitionTest, EndsInTheExpectedState) {
  const Transition& t = GetParam();
  writeBoards(sampleBoards(t.boards));
  steps(t.steps);
  EXPECT_EQ(run(), RunEnd::HungUp);
  // Without this, a run that ended before the last keys were read could still match the expected
  // state.
  EXPECT_TRUE(host.scriptDone());
  EXPECT_EQ(menuChoice, t.menuChoice);
  EXPECT_EQ(pickIndex, t.pickIndex);
  EXPECT_EQ(listPage, t.listPage);
  expectBarSelected(t.menuChoice);
  // The page on screen: its first board on row 5.
  if (t.boards > 0) {
    // Page 2, for example, starts with board 15 * 2 + 1 = 31.
    std::string first = "  Board " + std::to_string(15 * t.listPage + 1);
    EXPECT_EQ(host.screen().rowText(5).substr(0, first.size()), first);
  }
  // The cursor's row on the current page: board 31 on page 2 gives 31 + 4 - 30 = 5.
  int row = t.pickIndex + 4 - 15 * t.listPage;
  if (t.boards > 0) {
    EXPECT_EQ(host.screen().cell(3, row).fg == 11, t.pickerOpen) << "row " << row;
  }
  // Counts the highlighted rows over the whole page, so a row the cursor has left must have lost
  // its highlight.
  int highlighted = 0;
  for (int r = 5; r <= 19; ++r) highlighted += host.screen().cell(3, r).fg == 11;
  EXPECT_EQ(highlighted, t.pickerOpen ? 1 : 0);
}

std::string times(int n, const std::string& key) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key;
  return out;
}

// Keys in one string arrive without a pause, and a picker opens when a poll finds nothing: "66"
// passes the info item, "6" opens its picker. A key that arrives while a page turns only reopens
// the picker. So in DeletePickerTurnsPagesToo, 14 downs reach board 15, the next turns to 16, the
// next is used up by the reopening, the last 14 reach 30, and the down after the pause turns to
// board 31 on page 2.
INSTANTIATE_TEST_SUITE_P(
    StateTable, MenuTransitionTest,
    ::testing::Values(
        Transition{"LeftOnFirstItemStays", 3, {"4", "\x1b[D"}, 1, 1, 0, false},
        Transition{"RightOnLastItemStays", 0, {"66666", "\x1b[C"}, 4, 1, 0, false},
        Transition{"RightOpensInfoPickerAtOnce", 3, {"6"}, 2, 1, 0, true},
        Transition{"CursorRightOpensInfoPicker", 3, {"\x1b[C"}, 2, 1, 0, true},
        Transition{"InfoLeftSelectsItemOne", 3, {"6", "4"}, 1, 1, 0, false},
        Transition{"InfoRightSelectsItemThree", 3, {"6", "\x1b[C"}, 3, 1, 0, false},
        Transition{"KeyThatOpensThePickerIsNotActedOn", 3, {"6", "x2"}, 2, 2, 0, true},
        Transition{"RightsWithoutAPauseSkipThePicker", 3, {"66"}, 3, 1, 0, false},
        Transition{"DeleteLeftSelectsItemThree", 3, {"666", "\x1b[D"}, 3, 1, 0, false},
        Transition{"DeleteIgnoresRight", 3, {"666", "6", "\x1b[C"}, 4, 1, 0, true},
        Transition{"EmptyTableEnterOnInfo", 0, {"6", "\r"}, 2, 1, 0, false},
        Transition{"EmptyTableEnterOnDelete", 0, {"666", "\r"}, 4, 1, 0, false},
        Transition{"EmptyTableStillMoves", 0, {"6", "6", "4"}, 2, 1, 0, false},
        Transition{"DownMovesTheCursor", 3, {"6", "2"}, 2, 2, 0, true},
        Transition{"CursorKeysMoveTheCursor", 3, {"6", "\x1b[B\x1b[B\x1b[A"}, 2, 2, 0, true},
        Transition{"DownStopsAtTheLastBoard", 3, {"6", "22222"}, 2, 3, 0, true},
        Transition{"UpStopsAtTheFirstBoard", 3, {"6", "8\x1b[A"}, 2, 1, 0, true},
        Transition{
            "OtherKeysIgnoredInPicker", 3, {"6", "2", "\x1b[H\x1b[Kx\x1b[1~"}, 2, 2, 0, true},
        Transition{"FifteenBoardsDoNotTurn", 15, {"6", times(20, "2")}, 2, 15, 0, true},
        Transition{"DownOffThePageTurnsIt", 20, {"6", times(14, "2"), "2"}, 2, 16, 1, true},
        Transition{"PickerReopensAfterTheTurn", 20, {"6", times(15, "2"), "2"}, 2, 17, 1, true},
        Transition{"KeyDuringTheTurnOnlyReopens", 20, {"6", times(16, "2")}, 2, 16, 1, true},
        Transition{
            "LeftDuringTheTurnLeavesPicker", 20, {"6", times(15, "2") + "4"}, 1, 16, 1, false},
        Transition{"UpOffThePageTurnsBack", 20, {"6", times(15, "2"), "8"}, 2, 15, 0, true},
        Transition{"DeletePickerTurnsPagesToo", 40, {"666", times(30, "2"), "2"}, 4, 31, 2, true},
        Transition{"CursorKeptWhenLeavingAndComingBack", 3, {"6", "22", "4", "6"}, 2, 3, 0, true},
        Transition{"CursorSharedBetweenInfoAndDelete", 3, {"6", "2", "6", "6"}, 4, 2, 0, true},
        Transition{"AddLimitReachedEnterKeepsTheFormClosed", 100, {"66", "\r"}, 3, 1, 0, false}),
    [](const ::testing::TestParamInfo<Transition>& param) {
      // The names become part of the test names, so they must be unique and made of letters and
      // digits.
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace razized
