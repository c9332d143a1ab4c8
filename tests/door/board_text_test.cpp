// A board's text on the caller's screen: control bytes from the list file never drive the
// caller's terminal, every other byte shows as its CP437 glyph, and the table keeps the bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "boards/list_file.h"
#include "charset/charset.h"
#include "door_fixture.h"
#include "screens/board_info.h"
#include "screens/list_page.h"

namespace razized {
namespace {

// A hand-edited entry: a title change (OSC 2), a clear screen, a cursor move, a backspace, a
// TAB and DEL around ordinary CP437 characters, and 0xFF (CP437's no-break space, which a BBS
// on standard I/O takes for the start of a command of its own).
const std::string HOSTILE_NAME = "Ev\x1b]2;Own\x07\x1b[2J\xB0\xEE\x7F\t!\xFF";
const std::string HOSTILE_RIGHT3 = "\x1b[1;1H\x08\xFA\xC9o\xFFk";

// What the caller must see for text: '?' for every byte below 0x20 and for 0x7F, a plain space
// for 0xFF.
std::u32string seenAs(const std::string& text) {
  std::u32string out;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    out += byte < 0x20 || byte == 0x7F ? U'?' : byte == 0xFF ? U' ' : cp437ToUnicode(byte);
  }
  return out;
}

std::u32string cellsAt(const VtScreen& screen, int col, int row, size_t count) {
  std::u32string out;
  for (size_t i = 0; i < count; ++i) out += screen.cell(col + static_cast<int>(i), row).ch;
  return out;
}

struct Place {
  int col, row;
};

struct DrawCase {
  const char* name;
  void (*draw)();  // draws board 1 on the bound host
  Place name1;
  Place right3;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << c.name;
}

const DrawCase DRAW_CASES[] = {
    {"FlashIn",
     [] {
       resetBoardTable();
       loadBoardTable(flashInRow);
     },
     {3, 5},
     {31, 5}},
    {"Redraw", [] { redrawPage(); }, {3, 5}, {31, 5}},
    {"NormalRow", [] { drawRowNormal(1); }, {3, 5}, {31, 5}},
    {"HighlightedRow", [] { drawRowHighlighted(1); }, {3, 5}, {31, 5}},
    {"InfoScreen", [] { showBoardInfo(1); }, {19, 11}, {55, 13}},
};

class BoardTextTest : public DoorTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(BoardTextTest, ControlBytesShowAsQuestionMarksNoBreakSpaceAsSpaceCp437AsGlyphs) {
  BoardRecord hostile = sampleBoard(1);
  hostile.fields[FIELD_NAME - 1] = HOSTILE_NAME;
  hostile.fields[FIELD_RIGHT3 - 1] = HOSTILE_RIGHT3;
  writeBoards({hostile, sampleBoard(2)});
  loadList();

  size_t from = mark();
  GetParam().draw();
  // Up to the info screen's 0x09, where its fields stand whole, or everything.
  size_t to = host.findWrite("\t", from);
  VtScreen seen;
  seen.feedCp437(host.outputSince(from, to));

  EXPECT_EQ(seen.title(), "");
  const Place& name = GetParam().name1;
  const Place& right3 = GetParam().right3;
  EXPECT_EQ(cellsAt(seen, name.col, name.row, HOSTILE_NAME.size()), seenAs(HOSTILE_NAME));
  EXPECT_EQ(cellsAt(seen, right3.col, right3.row, HOSTILE_RIGHT3.size()), seenAs(HOSTILE_RIGHT3));
  // No 0xFF reaches the line at all: what a terminal would show as a blank, a BBS would eat.
  EXPECT_EQ(host.outputSince(from, to).find('\xFF'), std::string::npos);
  // Nothing was moved to the top left corner by the entry's own cursor sequence.
  EXPECT_EQ(seen.cell(1, 1).ch, U' ');
  // The table still holds the bytes as the file has them.
  EXPECT_EQ(boardRecordAt(1), hostile);
}

INSTANTIATE_TEST_SUITE_P(Screens, BoardTextTest, ::testing::ValuesIn(DRAW_CASES),
                         [](const ::testing::TestParamInfo<DrawCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(DoorTest, ARewriteKeepsAHostileEntryByteForByte) {
  BoardRecord hostile = sampleBoard(1);
  hostile.fields[FIELD_NAME - 1] = HOSTILE_NAME;
  hostile.fields[FIELD_RIGHT3 - 1] = HOSTILE_RIGHT3;
  std::string entry = listFileText({hostile});
  writeList(entry);
  loadList();
  redrawPage();
  ASSERT_TRUE(saveListChange(boardAdded(sampleBoard(2))).landed());
  EXPECT_EQ(readList(), entry + listFileText({sampleBoard(2)}));
}

}  // namespace
}  // namespace razized
