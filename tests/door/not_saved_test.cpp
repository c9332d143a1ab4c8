// A change that could not be saved is told to the caller: one line on row 24 for two seconds.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "boards/list_file.h"
#include "door/door.h"
#include "door_fixture.h"
#include "files/files.h"

namespace razized {
namespace {

const std::string NOTICE = "Not saved: the list could not be written. Please tell the sysop.";

struct SaveCase {
  const char* name;
  bool add;    // the add form, else a delete
  bool fails;  // the save cannot take the lock
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class NotSavedTest : public DoorTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(NotSavedTest, NoticeShowsOnRow24ForTwoSecondsOnlyWhenTheSaveFailed) {
  const SaveCase& c = GetParam();
  writeBoards(sampleBoards(3));
  std::string before = readList();
  // A directory where the lock file belongs: no node can lock the list, root included.
  if (c.fails) {
    ASSERT_TRUE(std::filesystem::create_directory(lockPathFor(listPath())));
  }
  if (c.add) {
    steps({"66", "\r"});
    for (const std::string& field : sampleBoard(4).fields) host.answer(field);
  } else {
    steps({"666", "\r"});
  }
  EXPECT_EQ(run(), RunEnd::HungUp);

  size_t notice = host.findWrite(NOTICE);
  EXPECT_EQ(host.listChanges().size(), c.fails ? 0u : 1u) << "only a change saved is recorded";
  if (!c.fails) {
    EXPECT_EQ(notice, host.events().size());
    EXPECT_NE(readList(), before);
    return;
  }
  EXPECT_EQ(readList(), before);
  ASSERT_LT(notice + 1, host.events().size());
  EXPECT_EQ(host.events()[notice].text, NOTICE);
  EXPECT_EQ(host.events()[notice + 1].kind, HostEvent::Delay);
  EXPECT_EQ(host.events()[notice + 1].value, 2000);
  // What the caller sees then: the line on row 24 from column 1, in the notices' plain grey.
  VtScreen seen;
  seen.feedCp437(host.outputSince(0, notice + 1));
  EXPECT_EQ(seen.rowText(24), NOTICE);
  for (int col = 1; col <= static_cast<int>(NOTICE.size()); ++col) {
    EXPECT_EQ(seen.cell(col, 24).fg, 7) << col;
    EXPECT_EQ(seen.cell(col, 24).bg, 0) << col;
  }
  // Afterwards it is gone, and the list and the bar are back.
  EXPECT_EQ(host.screen().rowText(24), "");
  EXPECT_EQ(host.screen().rowText(5).substr(0, 9), "  Board 1");
  EXPECT_EQ(host.screen().cell(5, 22).ch, U'C');
}

INSTANTIATE_TEST_SUITE_P(Saves, NotSavedTest,
                         ::testing::Values(SaveCase{"AddSaved", true, false},
                                           SaveCase{"AddNotSaved", true, true},
                                           SaveCase{"DeleteSaved", false, false},
                                           SaveCase{"DeleteNotSaved", false, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& param) {
                           return std::string(param.param.name);
                         });

class ListFullTest : public DoorTest {};

// Enter on the add item with 100 boards: the form stays closed, and the caller is told why on
// row 24, as a change that was not saved is told.
TEST_F(ListFullTest, TheAddItemOnAFullListSaysSoOnRow24ForTwoSeconds) {
  const std::string FULL = "The list is full.";
  writeBoards(sampleBoards(100));
  std::string before = readList();
  steps({"66", "\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), before);
  EXPECT_TRUE(host.listChanges().empty());
  EXPECT_EQ(host.findWrite("\x07"), host.events().size()) << "no bell: the form never opened";
  size_t notice = host.findWrite(FULL);
  ASSERT_LT(notice + 1, host.events().size());
  EXPECT_EQ(host.events()[notice].text, FULL);
  EXPECT_EQ(host.events()[notice + 1].kind, HostEvent::Delay);
  EXPECT_EQ(host.events()[notice + 1].value, 2000);
  VtScreen seen;
  seen.feedCp437(host.outputSince(0, notice + 1));
  EXPECT_EQ(seen.rowText(24), FULL);
  for (int col = 1; col <= static_cast<int>(FULL.size()); ++col) {
    EXPECT_EQ(seen.cell(col, 24).fg, 7) << col;
    EXPECT_EQ(seen.cell(col, 24).bg, 0) << col;
  }
  // Afterwards the row is clear and the bar is back with the add item selected.
  EXPECT_EQ(host.screen().rowText(24), "");
  EXPECT_EQ(host.screen().rowText(5).substr(0, 9), "  Board 1");
  EXPECT_EQ(menuChoice, 3);
}

class UnflushedDirectoryTest : public DoorTest, public ::testing::WithParamInterface<SaveCase> {};

// The new list is renamed into place but its directory cannot be flushed to disk: the change
// is in the file the caller sees drawn, so it is saved. The log warns, the history records it
// (a delete made then can be restored), and the caller sees no notice.
TEST_P(UnflushedDirectoryTest, ChangeIsSavedWithAWarningAndNoNotice) {
  const SaveCase& c = GetParam();
  writeBoards(sampleBoards(3));
  StepWatch failTheFlush(
      [](ReplaceStep step) { return step == ReplaceStep::SyncDirectory ? EIO : 0; });
  listObserver = &failTheFlush;
  std::vector<BoardRecord> expected = sampleBoards(3);
  if (c.add) {
    steps({"66", "\r"});
    for (const std::string& field : sampleBoard(4).fields) host.answer(field);
    expected.push_back(sampleBoard(4));
  } else {
    steps({"666", "\r"});
    expected.erase(expected.begin());
  }
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_EQ(readList(), listFileText(expected));
  EXPECT_EQ(tableBoards(), expected);
  EXPECT_EQ(host.findWrite(NOTICE), host.events().size()) << "no notice";
  ASSERT_EQ(host.listChanges().size(), 1u);
  EXPECT_EQ(host.listChanges()[0].change, c.add ? DoorChange::Added : DoorChange::Deleted);
  bool warned = false;
  for (const std::string& line : host.logLines()) {
    EXPECT_EQ(line.find("not saved"), std::string::npos) << line;
    if (line.find("warning") != std::string::npos &&
        line.find("cannot flush the directory") != std::string::npos) {
      warned = true;
    }
  }
  EXPECT_TRUE(warned);
}

INSTANTIATE_TEST_SUITE_P(Saves, UnflushedDirectoryTest,
                         ::testing::Values(SaveCase{"Add", true, false},
                                           SaveCase{"Delete", false, false}),
                         [](const ::testing::TestParamInfo<SaveCase>& param) {
                           return std::string(param.param.name);
                         });

class UnreadableAfterFailureTest : public DoorTest,
                                   public ::testing::WithParamInterface<SaveCase> {};

// The table keeps what the file held when it was last read: no board the file does not hold,
// and no board gone from the table that the file still holds.
TEST_P(UnreadableAfterFailureTest, TableShowsTheListAsItWasLastRead) {
  const SaveCase& c = GetParam();
  writeBoards(sampleBoards(3));
  // The write fails, and by then the list cannot even be read again (it was moved away and a
  // directory stands in its place): the table cannot follow the file.
  StepWatch failAndHideTheList([this](ReplaceStep step) {
    if (step != ReplaceStep::Write) return 0;
    std::filesystem::rename(listPath(), listPath() + ".away");
    std::filesystem::create_directory(listPath());
    return ENOSPC;
  });
  listObserver = &failAndHideTheList;
  if (c.add) {
    steps({"66", "\r"});
    for (const std::string& field : sampleBoard(4).fields) host.answer(field);
  } else {
    steps({"666", "2", "\r"});
  }
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_LT(host.findWrite(NOTICE), host.events().size());
  EXPECT_EQ(tableBoards(), sampleBoards(3));
  for (int f = 1; f <= FIELD_COUNT; ++f) EXPECT_STREQ(boardField(4, f), "") << f;
  // The page drawn after the failure shows the three boards, and nothing on row 8.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(host.screen().rowText(4 + n).substr(0, 9), "  Board " + std::to_string(n));
  }
  EXPECT_EQ(host.screen().rowText(8), "");
}

INSTANTIATE_TEST_SUITE_P(Saves, UnreadableAfterFailureTest,
                         ::testing::Values(SaveCase{"Add", true, true},
                                           SaveCase{"Delete", false, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace razized
