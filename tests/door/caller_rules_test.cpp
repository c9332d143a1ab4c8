// The sysop's choices for callers, on the scripted host: type-to-find in the picker, who may
// delete a board, a closed add form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "door_fixture.h"
#include "screen_states.h"
#include "screens/list_page.h"
#include "screens/picker.h"

namespace razized {
namespace {

// Board names to find, 20 boards on two pages: board 18 is on page 1.
const std::vector<std::string> NAMES = {
    "Alpha",   "beta", "Bravo", "Charlie", "2nd Place", "Delta",   "Echo",
    "Foxtrot", "Golf", "Hotel", "India",   "Juliet",    "Kilo",    "Lima",
    "Mike",    "Nov",  "Oscar", "Zulu",    "3rd Rock",  "Alphorn",
};

std::vector<BoardRecord> namedBoards() {
  std::vector<BoardRecord> boards;
  for (size_t i = 0; i < NAMES.size(); ++i) {
    BoardRecord b = sampleBoard(static_cast<int>(i) + 1);
    b.fields[FIELD_NAME - 1] = NAMES[i];
    boards.push_back(b);
  }
  return boards;
}

// What the caller sees at one moment of the run.
struct Seen {
  int highlighted = 0;  // the highlighted list row, 0 for none
  std::string row5;     // the first list row's name column
  std::string row24;
};

class CallerRulesTest : public DoorTest {
 protected:
  // Queues a look at the screen once the keys before it are acted on.
  void look(std::vector<Seen>& seen) {
    host.call([this, &seen] {
      seen.push_back({highlightedRow(host.screen()), cellsText(host.screen(), 3, 5, 25),
                      host.screen().rowText(24)});
    });
  }
};

TEST_F(CallerRulesTest, TypedLettersAndDigitsFindTheNextBoardWhoseNameStartsWithThem) {
  writeBoards(namedBoards());
  host.setFindByTyping(true);
  std::vector<Seen> seen;
  steps({"6"});  // the info picker, on board 1
  look(seen);
  steps({"B"});  // board 2, "beta": without case
  look(seen);
  steps({"r"});  // "Br": board 3, from the cursor on
  look(seen);
  steps({"\x08"});  // Backspace: "B", the cursor stays
  look(seen);
  host.wait(FIND_FORGET_MS);  // forgotten: row 24 is cleared
  look(seen);
  steps({"3"});  // a digit that is no cursor key: "3rd Rock", board 19 on page 1
  look(seen);
  steps({"a"});  // "3a" finds nothing: the bell, "3" stays
  host.wait(FIND_FORGET_MS);
  steps({"a"});  // "a" from board 19 on, wrapping: board 20, "Alphorn"
  look(seen);
  steps({"2"});  // 2 stays the down key (not "2nd Place"): on the last board the cursor stays
  look(seen);
  ASSERT_EQ(run(), RunEnd::HungUp);

  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0].highlighted, 5);
  EXPECT_EQ(seen[0].row24.find("Find"), std::string::npos);
  EXPECT_EQ(seen[1].highlighted, 6);
  EXPECT_EQ(seen[1].row24, "Find: B");
  EXPECT_EQ(seen[2].highlighted, 7);
  EXPECT_EQ(seen[2].row24, "Find: Br");
  EXPECT_EQ(seen[3].highlighted, 7);
  EXPECT_EQ(seen[3].row24, "Find: B");
  EXPECT_EQ(seen[4].highlighted, 7);
  EXPECT_EQ(seen[4].row24, "");
  // The page turned as a page turn does: page 1 drawn, the picker open again on board 19.
  EXPECT_EQ(seen[5].row5, "Nov");
  EXPECT_EQ(seen[5].highlighted, 8);
  EXPECT_EQ(seen[5].row24, "Find: 3");
  EXPECT_EQ(seen[6].highlighted, 9);
  EXPECT_EQ(seen[6].row24, "Find: a");
  EXPECT_EQ(seen[7].highlighted, 9);
  EXPECT_EQ(pickIndex, 20);
}

TEST_F(CallerRulesTest, AKeyThatFindsNothingRingsTheBellAndChangesNothing) {
  writeBoards(namedBoards());
  host.setFindByTyping(true);
  size_t before = 0, after = 0;
  steps({"6", "c"});  // board 4, "Charlie"
  host.call([&] { before = mark(); });
  steps({"x"});
  host.call([&] { after = mark(); });
  ASSERT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(host.outputSince(before, after), "\x07");
  EXPECT_EQ(pickIndex, 4);
  EXPECT_EQ(host.screen().rowText(24), "Find: c");
}

TEST_F(CallerRulesTest, WithoutTheOptionLettersAreIgnoredAsEver) {
  writeBoards(namedBoards());
  size_t before = 0, after = 0;
  steps({"6"});
  host.call([&] { before = mark(); });
  steps({"c", "Z", "3", "\x08"});
  host.call([&] { after = mark(); });
  ASSERT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(host.outputSince(before, after), "");
  EXPECT_EQ(pickIndex, 1);
}

TEST_F(CallerRulesTest, TheCursorKeysForgetWhatWasTyped) {
  writeBoards(namedBoards());
  host.setFindByTyping(true);
  std::vector<Seen> seen;
  steps({"6", "d", "\x1b[A"});  // Delta is board 6; up: board 5
  look(seen);
  steps({"e"});  // a new search from board 5: Echo, board 7
  look(seen);
  ASSERT_EQ(run(), RunEnd::HungUp);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].highlighted, 9);
  EXPECT_EQ(seen[0].row24, "");
  EXPECT_EQ(seen[1].highlighted, 11);
  EXPECT_EQ(seen[1].row24, "Find: e");
}

TEST_F(CallerRulesTest, ARefusedDeleteLeavesTheListAndSaysWhyForTwoSeconds) {
  struct Case {
    DeleteRight right;
    const char* said;
  };
  for (const Case& c :
       {Case{DeleteRight::NotTheCallers,
             "Only the sysop or the caller who added this board can delete it."},
        Case{DeleteRight::SysopOnly, "Only the sysop deletes boards from this list."}}) {
    SCOPED_TRACE(c.said);
    TearDown();
    SetUp();
    writeBoards(sampleBoards(3));
    std::string before = readList();
    std::vector<HostBoardFields> asked;
    host.setMayDelete([&](const HostBoardFields& board) {
      asked.push_back(board);
      return c.right;
    });
    steps({"6", "6", "6", "2", "\r"});  // the delete picker, board 2
    ASSERT_EQ(run(), RunEnd::HungUp);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], sampleBoard(2).fields);
    EXPECT_EQ(readList(), before);
    EXPECT_EQ(boardCount, 3);
    size_t said = host.findWrite(c.said);
    ASSERT_LT(said, host.events().size());
    size_t delay = host.findEvent(HostEvent::Delay, said);
    ASSERT_LT(delay, host.events().size());
    EXPECT_EQ(host.events()[delay].value, 2000);
    // Afterwards the row is cleared and the picker is still open on the same board.
    EXPECT_EQ(host.screen().rowText(24), "");
    EXPECT_EQ(highlightedRow(host.screen()), 6);
    EXPECT_EQ(selectedItem(host.screen()), 4);
  }
}

TEST_F(CallerRulesTest, AClosedAddFormSaysSoAndOpensNothing) {
  writeBoards(sampleBoards(3));
  std::string before = readList();
  host.setMayAdd(false);
  steps({"6", "6", "\r"});
  ASSERT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), before);
  EXPECT_EQ(host.eventsOf(HostEvent::InputField).size(), 0u);
  for (const std::string& shown : host.shownFiles()) EXPECT_NE(shown, "BOARDADD");
  size_t said =
      host.findWrite("The sysop keeps this list: please ask the sysop to add your board.");
  ASSERT_LT(said, host.events().size());
  EXPECT_EQ(host.events()[host.findEvent(HostEvent::Delay, said)].value, 2000);
  EXPECT_EQ(selectedItem(host.screen()), 3);
}

}  // namespace
}  // namespace razized
