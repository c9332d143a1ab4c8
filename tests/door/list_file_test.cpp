// The list file: load, rewrite and removal, with the damaged and unusual files a sysop may have.
#include "boards/list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "door_fixture.h"
#include "files/files.h"

namespace razized {
namespace {

using ListFileTest = DoorTest;

std::string lines(std::initializer_list<const char*> texts, const std::string& end = "\n") {
  std::string out;
  for (const char* t : texts) out += std::string(t) + end;
  return out;
}

BoardRecord record(std::initializer_list<const char*> texts) {
  BoardRecord r;
  size_t i = 0;
  for (const char* t : texts) r.fields[i++] = t;
  return r;
}

void expectSlotEmpty(int index) {
  for (int f = 1; f <= FIELD_COUNT; ++f) {
    EXPECT_STREQ(boardField(index, f), "") << "slot " << index << " field " << f;
  }
}

// Adds board to the list file, as the add form does.
void addAndSave(const BoardRecord& board) {
  saveListChange(boardAdded(board));
}

TEST_F(ListFileTest, MissingFileIsCreatedWithOneEmptyBoard) {
  ASSERT_FALSE(listExists());
  loadList();
  EXPECT_EQ(readList(), std::string(10, '\n'));
  EXPECT_EQ(boardCount, 1);
  expectSlotEmpty(1);
  expectSlotEmpty(2);
}

TEST_F(ListFileTest, EmptyFileHoldsNoBoards) {
  writeList("");
  loadList();
  EXPECT_EQ(boardCount, 0);
  expectSlotEmpty(1);
  EXPECT_EQ(readList(), "");  // an existing file is never recreated
}

TEST_F(ListFileTest, WholeRecordsLoadInFileOrder) {
  auto boards = sampleBoards(7);
  writeBoards(boards);
  loadList();
  EXPECT_EQ(tableBoards(), boards);
  expectSlotEmpty(8);
  EXPECT_STREQ(boardField(2, FIELD_NAME), "Board 2");  // the eleventh line
}

TEST_F(ListFileTest, PathJoinsTheHostDirectoryWithASlash) {
  for (const char* suffix : {"", "/"}) {
    resetDoorState();
    TempDir dir;
    host.setDirectory(dir.path() + suffix);
    loadList();
    EXPECT_EQ(boardFilePath, dir.path() + "/RAZIZED.DAT");
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/RAZIZED.DAT"));
  }
}

TEST_F(ListFileTest, LongDirectoryIsNotTruncated) {
  std::string dir = host.directory();
  while (dir.size() < 400) dir += "/" + std::string(60, 'd');
  std::filesystem::create_directories(dir);
  host.setDirectory(dir);
  loadList();
  EXPECT_EQ(boardFilePath, dir + "/RAZIZED.DAT");
  EXPECT_TRUE(std::filesystem::exists(dir + "/RAZIZED.DAT"));
  addAndSave(sampleBoard(9));
  EXPECT_EQ(boardsInListText(readList()).back(), sampleBoard(9));
}

TEST_F(ListFileTest, CrLfLinesLoadWithoutCarriageReturns) {
  auto boards = sampleBoards(3);
  writeBoards(boards, "\r\n");
  loadList();
  EXPECT_EQ(tableBoards(), boards);
}

// A file keeps its line ends when it is rewritten: a board added to it gets them too.
class LineEndRewriteTest : public DoorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineEndRewriteTest, KeepsTheFilesLineEnds) {
  writeBoards(sampleBoards(2), GetParam());
  loadList();
  addAndSave(sampleBoard(3));
  EXPECT_EQ(readList(), listFileText(sampleBoards(3), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Files, LineEndRewriteTest, ::testing::Values("\n", "\r\n"),
                         [](const auto& p) {
                           return std::string(p.param[0] == '\r' ? "CrLf" : "Lf");
                         });

TEST_F(ListFileTest, FieldsKeepUpToTheLargerLimitAndSkipTheRestOfTheLine) {
  // Lines longer than any limit: each field keeps what it may and the next line is the next field.
  std::string file;
  for (int f = 0; f < FIELD_COUNT; ++f) file += std::string(60, static_cast<char>('a' + f)) + "\n";
  file += lines({"next board"});
  writeList(file);
  loadList();
  const int keep[FIELD_COUNT] = {25, 2, 28, 10, 15, 15, 15, 10, 40, 40};
  for (int f = 1; f <= FIELD_COUNT; ++f) {
    EXPECT_EQ(std::string(boardField(1, f)),
              std::string(keep[f - 1], static_cast<char>('a' + f - 1)))
        << "field " << f;
  }
  EXPECT_EQ(boardCount, 2);
  EXPECT_STREQ(boardField(2, FIELD_NAME), "next board");
}

TEST_F(ListFileTest, FieldsAtTheirLimitAreStoredWhole) {
  BoardRecord full = record({"NNNNNNNNNNNNNNNNNNNNNNNNN", "22", "3333333333333333333333333333",
                             "4444444444", "555555555555555", "666666666666666", "777777777777777",
                             "8888888888", "9999999999999999999999999999999999999999",
                             "0000000000000000000000000000000000000000"});
  writeBoards({full, sampleBoard(2)});
  loadList();
  EXPECT_EQ(tableBoards(), (std::vector<BoardRecord>{full, sampleBoard(2)}));
}

TEST_F(ListFileTest, AnyByteButLineEndsIsStoredAsItIs) {
  BoardRecord odd = record({"%s%d%n 100%", "\xFF\xFF", "\xEE\xFA\x01\x7F", "\x1b[2J", "tab\there",
                            "", "\xB0\xB1\xB2", "", "%", "\xFF"});
  writeBoards({odd});
  loadList();
  ASSERT_EQ(boardCount, 1);
  EXPECT_EQ(boardRecordAt(1), odd);
}

TEST_F(ListFileTest, LastLineWithoutLineEndIsStillALine) {
  std::string file = listFileText({sampleBoard(1)});
  file.pop_back();
  writeList(file);
  loadList();
  EXPECT_EQ(boardCount, 1);
  EXPECT_EQ(boardRecordAt(1), sampleBoard(1));
}

TEST_F(ListFileTest, RaggedLastRecordWithTextIsABoard) {
  writeList(listFileText({sampleBoard(1)}) + lines({"Half", "HB"}) + "Sys");
  loadList();
  ASSERT_EQ(boardCount, 2);
  EXPECT_EQ(boardRecordAt(2), record({"Half", "HB", "Sys"}));
  expectSlotEmpty(3);
}

TEST_F(ListFileTest, RaggedLastRecordOfEmptyLinesIsNoBoard) {
  writeList(listFileText({sampleBoard(1)}) + "\n\n\n");
  loadList();
  EXPECT_EQ(boardCount, 1);
  expectSlotEmpty(2);
}

// A short last record is made whole before an add, so that every record stays ten lines long;
// one of empty lines only is no board and goes.
struct RaggedCase {
  const char* name;
  std::string tail;   // after sample board 1
  std::string added;  // what the add puts between the tail and the new board
  bool tailKept;
};

void PrintTo(const RaggedCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.tail) << "]";
}

class RaggedRecordTest : public DoorTest, public ::testing::WithParamInterface<RaggedCase> {};

TEST_P(RaggedRecordTest, IsMadeWholeBeforeAnAdd) {
  const RaggedCase& c = GetParam();
  std::string old = listFileText({sampleBoard(1)}) + c.tail;
  writeList(old);
  loadList();
  addAndSave(sampleBoard(3));
  std::string kept = c.tailKept ? old + c.added : listFileText({sampleBoard(1)});
  EXPECT_EQ(readList(), kept + listFileText({sampleBoard(3)}));
}

INSTANTIATE_TEST_SUITE_P(
    Tails, RaggedRecordTest,
    ::testing::Values(RaggedCase{"ThreeLines", "Half\nHB\nSys\n", std::string(7, '\n'), true},
                      RaggedCase{"WithoutFinalLineEnd", "Half\nHB", std::string(9, '\n'), true},
                      RaggedCase{"EmptyLinesOnly", "\n\n\n", "", false}),
    [](const auto& p) { return std::string(p.param.name); });

struct CutLineCase {
  const char* name;
  std::string lineEnd;  // the file's own line ends
  std::string ragged;   // a short last record, its last line cut off after a CR
};

void PrintTo(const CutLineCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.ragged) << "]";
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
TEST_F(ListFileTest, CarriageReturnInsideALineIsNotKeptInTheField) {
  writeList("Bad\rName\r\n2\r\r\n" + std::string(8, '\n'));
  loadList();
  ASSERT_EQ(boardCount, 1);
  EXPECT_STREQ(boardField(1, FIELD_NAME), "BadName");
  EXPECT_STREQ(boardField(1, FIELD_LEFT2), "2");
}

TEST_F(ListFileTest, SaveThenLoadGivesTheSameBoards) {
  writeList("");
  loadList();
  std::vector<BoardRecord> added;
  for (int n = 1; n <= 4; ++n) {
    BoardRecord b = sampleBoard(n);
    b.fields[FIELD_NOTE1 - 1] = "100% \xFF \xEE %s";
    addAndSave(b);
    added.push_back(b);
  }
  EXPECT_EQ(tableBoards(), added);
  resetDoorState();
  loadList();
  EXPECT_EQ(tableBoards(), added);
  EXPECT_EQ(readList(), listFileText(added));
}

TEST_F(ListFileTest, RemoveMovesLaterBoardsDownAndEmptiesTheOldLastSlot) {
  loadSampleBoards(3);
  removeBoard(1);
  EXPECT_EQ(boardCount, 2);
  EXPECT_EQ(tableBoards(), (std::vector<BoardRecord>{sampleBoard(2), sampleBoard(3)}));
  expectSlotEmpty(3);
  saveBoardTable();
  EXPECT_EQ(readList(), listFileText({sampleBoard(2), sampleBoard(3)}));
}

TEST_F(ListFileTest, RemoveLastBoardMovesNothing) {
  loadSampleBoards(3);
  removeBoard(3);
  EXPECT_EQ(tableBoards(), sampleBoards(2));
  expectSlotEmpty(3);
  saveBoardTable();
  EXPECT_EQ(readList(), listFileText(sampleBoards(2)));
}

// Each removal the table made since the last save reaches the file, in order, each found as the
// ones before it left the list.
TEST_F(ListFileTest, TwoRemovalsBeforeOneSaveBothReachTheFile) {
  loadSampleBoards(4);
  removeBoard(1);  // sample board 1
  removeBoard(2);  // sample board 3, second now
  EXPECT_TRUE(saveBoardTable().landed());
  EXPECT_EQ(readList(), listFileText({sampleBoard(2), sampleBoard(4)}));
  EXPECT_EQ(tableBoards(), (std::vector<BoardRecord>{sampleBoard(2), sampleBoard(4)}));
  // Nothing is left queued: the next save writes nothing.
  EXPECT_EQ(saveBoardTable().result, ChangeOutcome::Result::NothingLeft);
  EXPECT_EQ(readList(), listFileText({sampleBoard(2), sampleBoard(4)}));
}

// A save that fails when the list can no longer even be read leaves the table as the file was
// last read: both removals are undone, each back at its place.
TEST_F(ListFileTest, TwoRemovalsThatCannotBeSavedOrReadAgainAreBothUndone) {
  StepWatch failAndHideTheList([this](ReplaceStep step) {
    if (step != ReplaceStep::Write) return 0;
    std::filesystem::rename(listPath(), listPath() + ".away");
    std::filesystem::create_directory(listPath());
    return ENOSPC;
  });
  resetListFile(&failAndHideTheList);
  loadSampleBoards(4);
  removeBoard(1);
  removeBoard(2);
  EXPECT_EQ(saveBoardTable().result, ChangeOutcome::Result::NotSaved);
  EXPECT_EQ(tableBoards(), sampleBoards(4));
  for (int f = 1; f <= FIELD_COUNT; ++f) EXPECT_STREQ(boardField(5, f), "") << f;
}

TEST_F(ListFileTest, RemovingTheOnlyBoardLeavesAnEmptyFile) {
  loadSampleBoards(1);
  removeBoard(1);
  saveBoardTable();
  EXPECT_EQ(boardCount, 0);
  EXPECT_EQ(readList(), "");
  resetDoorState();
  loadList();
  EXPECT_EQ(boardCount, 0);
}

TEST_F(ListFileTest, UntouchedRecordsAreWrittenBackByteForByte) {
  // Lines longer than the table keeps, odd bytes, CR LF: a delete elsewhere must not alter them.
  std::string first = lines({"Board one with a name that is far too long for the list", "1", "a",
                             "b", "c", "d", "e", "f", "g", "h"},
                            "\r\n");
  std::string second = listFileText({sampleBoard(2)}, "\r\n");
  std::string third = lines({"\xFF\xEE%s", "", "", "", "", "", "", "", "", ""}, "\r\n");
  writeList(first + second + third);
  loadList();
  removeBoard(2);
  saveBoardTable();
  EXPECT_EQ(readList(), first + third);
}

TEST_F(ListFileTest, AddressesKeepTwentyEightCharactersAndLongerLinesStayWhole) {
  const std::string address = "telnet.harbor-lights.example.org:2323";  // 37 characters
  std::string first = lines({"Harbor Lights", "1", address.c_str(), "", "", "", "", "", "", ""});
  writeList(first + listFileText({sampleBoard(2)}));
  loadList();
  EXPECT_EQ(std::string(boardField(1, FIELD_LEFT3)), address.substr(0, 28));
  removeBoard(2);
  ASSERT_EQ(saveBoardTable().result, ChangeOutcome::Result::Saved);
  EXPECT_EQ(readList(), first);
}

TEST_F(ListFileTest, DeleteOfABoardAlreadyGoneChangesNothing) {
  loadSampleBoards(3);
  // Another run deleted board 2 and added board 9 since this run loaded the file.
  std::string theirs = listFileText({sampleBoard(1), sampleBoard(3), sampleBoard(9)});
  writeList(theirs);
  removeBoard(2);
  EXPECT_TRUE(saveBoardTable().landed());  // the board is gone, as the caller wanted
  EXPECT_EQ(readList(), theirs);
  EXPECT_EQ(tableBoards(), boardsInListText(theirs));  // the table follows the file
  expectSlotEmpty(4);
}

TEST_F(ListFileTest, DeleteFindsTheBoardWhereverItMovedTo) {
  loadSampleBoards(3);
  writeList(listFileText({sampleBoard(8), sampleBoard(1), sampleBoard(2), sampleBoard(3)}));
  removeBoard(2);
  saveBoardTable();
  EXPECT_EQ(readList(), listFileText({sampleBoard(8), sampleBoard(1), sampleBoard(3)}));
}

TEST_F(ListFileTest, DeleteAmongEqualBoardsRemovesTheOneAtTheCursor) {
  // Two records that load as the same board (their names differ only past what is kept).
  std::string tail = listFileText({sampleBoard(1)}).substr(std::string("Board 1\n").size());
  std::string first = std::string(25, 'D') + "first\n" + tail;
  std::string second = std::string(25, 'D') + "second\n" + tail;
  writeList(first + listFileText({sampleBoard(2)}) + second);
  loadList();
  ASSERT_EQ(boardRecordAt(1), boardRecordAt(3));
  removeBoard(3);
  saveBoardTable();
  EXPECT_EQ(readList(), first + listFileText({sampleBoard(2)}));
}

TEST_F(ListFileTest, RewriteThatCannotLockSavesNothingAndTheTableFollowsTheFile) {
  writeBoards(sampleBoards(3));
  std::string before = readList();
  loadList();
  ASSERT_TRUE(std::filesystem::create_directory(lockPathFor(listPath())));
  EXPECT_FALSE(saveListChange(boardAdded(sampleBoard(4))).landed());
  EXPECT_EQ(readList(), before);
  EXPECT_EQ(tableBoards(), sampleBoards(3));
  expectSlotEmpty(4);
  removeBoard(2);
  EXPECT_FALSE(saveBoardTable().landed());
  EXPECT_EQ(readList(), before);
  EXPECT_EQ(tableBoards(), sampleBoards(3));
  ASSERT_GE(host.logLines().size(), 2u);
  for (const std::string& line : host.logLines()) {
    EXPECT_NE(line.find("not saved"), std::string::npos) << line;
  }
}

TEST_F(ListFileTest, AddKeepsBoardsAnotherRunAddedMeanwhile) {
  loadSampleBoards(2);
  writeList(listFileText(sampleBoards(3)));  // another run added board 3
  addAndSave(sampleBoard(4));
  EXPECT_EQ(readList(), listFileText(sampleBoards(4)));
  EXPECT_EQ(tableBoards(), sampleBoards(4));
  expectSlotEmpty(5);
}

TEST_F(ListFileTest, LoaderStopsAtCapacity) {
  writeBoards(sampleBoards(170));
  loadList();
  EXPECT_EQ(boardCount, BOARD_CAPACITY);
  EXPECT_EQ(boardRecordAt(BOARD_CAPACITY), sampleBoard(BOARD_CAPACITY));
  expectSlotEmpty(BOARD_SLOTS);  // outside the table reads as empty
  expectSlotEmpty(-1);
  EXPECT_EQ(boardFieldSlot(BOARD_SLOTS, FIELD_NAME), nullptr);
  EXPECT_EQ(boardFieldSlot(0, FIELD_NAME), nullptr);
}

TEST_F(ListFileTest, FullTableLoadsExactly) {
  writeBoards(sampleBoards(BOARD_CAPACITY));
  loadList();
  EXPECT_EQ(boardCount, BOARD_CAPACITY);
  EXPECT_EQ(tableBoards(), sampleBoards(BOARD_CAPACITY));
}

TEST_F(ListFileTest, DeleteInAnOverfullFileKeepsTheBoardsBeyondTheTable) {
  auto boards = sampleBoards(170);
  writeBoards(boards);
  loadList();
  removeBoard(1);
  saveBoardTable();
  boards.erase(boards.begin());
  EXPECT_EQ(readList(), listFileText(boards));
}

TEST_F(ListFileTest, NewFileIsCreatedWithOrdinaryPermissions) {
  loadList();
  struct stat st {};
  ASSERT_EQ(::stat(listPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0200, 0200u);
}

TEST_F(ListFileTest, UnreadableListIsReportedAndLeftAlone) {
  // A directory under the list file's name cannot be read as a file, even by root.
  ASSERT_TRUE(std::filesystem::create_directory(listPath()));
  EXPECT_FALSE(loadBoardTable([](int32_t) {}));
  EXPECT_FALSE(host.logLines().empty());
  EXPECT_TRUE(std::filesystem::is_directory(listPath()));
  EXPECT_TRUE(std::filesystem::is_empty(listPath()));
}

TEST_F(ListFileTest, UnreadableListEndsTheRunWithALogLine) {
  ASSERT_TRUE(std::filesystem::create_directory(listPath()));
  host.type("\r");
  EXPECT_EQ(run(), RunEnd::ListUnreadable);
  ASSERT_FALSE(host.logLines().empty());
  EXPECT_NE(host.logLines().front().find("RAZIZED.DAT"), std::string::npos)
      << host.logLines().front();
  EXPECT_TRUE(std::filesystem::is_directory(listPath()));
  EXPECT_TRUE(std::filesystem::is_empty(listPath()));
  // The caller never reached the menu, and the host got its screen back.
  EXPECT_EQ(host.output().find("C0NTiNU"), std::string::npos);
  ASSERT_EQ(host.eventsOf(HostEvent::MenuFunction).size(), 2u);
  EXPECT_EQ(host.eventsOf(HostEvent::MenuFunction).back().text, "ON /Q");
}

TEST_F(ListFileTest, FileWithoutReadPermissionIsNeverReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; the directory case covers this";
  writeBoards(sampleBoards(2));
  ASSERT_EQ(::chmod(listPath().c_str(), 0), 0);
  EXPECT_EQ(run(), RunEnd::ListUnreadable);
  EXPECT_FALSE(host.logLines().empty());
  ASSERT_EQ(::chmod(listPath().c_str(), 0644), 0);
  EXPECT_EQ(readList(), listFileText(sampleBoards(2)));
}

TEST_F(ListFileTest, ListThatCannotBeCreatedEndsTheRunWithALogLine) {
  host.setDirectory(host.directory() + "/no/such/dir");
  EXPECT_EQ(run(), RunEnd::ListUnreadable);
  EXPECT_FALSE(host.logLines().empty());
  EXPECT_EQ(host.output().find("C0NTiNU"), std::string::npos);
}

TEST_F(ListFileTest, LineEndTypedIntoAFieldCannotShiftTheFile) {
  loadSampleBoards(1);
  BoardRecord typed = sampleBoard(2);
  typed.fields[0] = "Two\r\nLines";
  typed.fields[7] = "24h\r\r";
  typed.fields[8] = "note\n";
  addAndSave(typed);
  BoardRecord stored = sampleBoard(2);
  stored.fields[0] = "TwoLines";
  stored.fields[7] = "24h";
  stored.fields[8] = "note";
  EXPECT_EQ(readList(), listFileText({sampleBoard(1), stored}));
  loadList();
  EXPECT_EQ(tableBoards(), (std::vector<BoardRecord>{sampleBoard(1), stored}));
}

TEST_F(ListFileTest, RewriteClearsTemporariesThatADeadRewriteLeft) {
  loadSampleBoards(1);
  namespace fs = std::filesystem;
  fs::path dir = fs::path(listPath()).parent_path();
  std::vector<fs::path> stale = {dir / "RAZIZED.DAT.tmpA1b2C3", dir / "RAZIZED.DAT.tmpzzzzzz",
                                 dir / "RAZIZED.DAT.LCK.newQ9w8E7"};
  std::vector<fs::path> kept = {dir / "RAZIZED.DAT.tmpshort", dir / "OTHER.DAT.tmpA1b2C3",
                                dir / "RAZIZED.DAT.bak"};
  for (const fs::path& p : stale) writeFile(p.string(), "half a list");
  for (const fs::path& p : kept) writeFile(p.string(), "sysop's own");
  addAndSave(sampleBoard(2));
  EXPECT_EQ(readList(), listFileText(sampleBoards(2)));
  for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

}  // namespace
}  // namespace razized
