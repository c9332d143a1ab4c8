// Regressions found by fuzzing the list file: damaged last lines must survive a rewrite unchanged.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "door_fixture.h"

namespace razized {
namespace {

struct CutLineCase {
  const char* name;
  std::string lineEnd;  // the file's own line ends
  std::string ragged;   // a short last record, its last line cut off after a CR
};

void PrintTo(const CutLineCase& c, std::ostream* os) {
  *os << c.name;
}

class CutLastLineTest : public DoorTest, public ::testing::WithParamInterface<CutLineCase> {};

// A transfer cut short after the CR of a CR LF pair leaves a last line "text\r" with no LF. The
// load reads that CR as part of the line end; an add that completes the line must not turn it
// into a character of the field.
TEST_P(CutLastLineTest, AddKeepsTheBoardOfTheCutLine) {
  const CutLineCase& c = GetParam();
  writeList(listFileText({sampleBoard(1)}, c.lineEnd) + c.ragged);
  loadList();
  std::vector<BoardRecord> before = tableBoards();
  ASSERT_EQ(before.size(), 2u);

  saveListChange(boardAdded(sampleBoard(3)));

  before.push_back(sampleBoard(3));
  EXPECT_EQ(tableBoards(), before);
  resetBoardTable();
  resetListFile();
  loadList();
  EXPECT_EQ(tableBoards(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutLastLineTest,
    ::testing::Values(CutLineCase{"CrLfFileNameLine", "\r\n", "Half\r"},
                      CutLineCase{"CrLfFileSecondLine", "\r\n", "Half\r\nHB\r"},
                      CutLineCase{"CrLfFileEmptyLine", "\r\n", "\r\r\n\r"},
                      CutLineCase{"LfFileSecondLine", "\n", "Half\nHB\r"},
                      CutLineCase{"LfFileTwoCrs", "\n", "Half\r\r"},
                      CutLineCase{"NoLineEndAtAll", "\n", "\r\r"}),
    [](const ::testing::TestParamInfo<CutLineCase>& param) { return param.param.name; });

// A CR inside a line is no part of its field: it would move the caller's cursor to column 1.
TEST_F(DoorTest, CarriageReturnInsideALineIsNotKeptInTheField) {
  writeList("Bad\rName\r\n2\r\r\n" + std::string(8, '\n'));
  loadList();
  ASSERT_EQ(boardCount, 1);
  EXPECT_STREQ(boardField(1, FIELD_NAME), "BadName");
  EXPECT_STREQ(boardField(1, FIELD_LEFT2), "2");
}

}  // namespace
}  // namespace razized
