// The history's changes: every kind recorded and read back newest first with its boards byte for
// byte, the bookkeeping of restores, and when and by whom a board of the list was added.
#include "history/history.h"

#include <gtest/gtest.h>

#include "history_fixtures.h"
#include "scripted_host.h"

namespace razized {
namespace {

// Records changes through a History in a temporary directory and checks what its reading side
// makes of them. Recording returns two kinds of number, one for the change and one for each board
// entry in it; a restore names board entries, and the removed entry then points back to the change
// that restored it. The tests follow these links through changes() and removedBoard(), try
// restores that must be refused, and ask additions() who brought a listed board in. Times are
// small plain numbers, which makes the order of the changes easy to see.
const Actor CALLER{2, "Jane Doe"};
const Actor SYSOP{0, "sysop"};

// Every byte a line of the list can hold but its line ends: CP437 text, controls, 0xFF, NUL.
BoardRecord everyByteBoard() {
  BoardRecord board = boardNamed("Caf\x82 \xFF\x01\x1b[2J", "bbs.example.org:2323");
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    // The two line ends are left out because the list file keeps each field on a line of its own;
    // the other 254 values all go in.
    if (byte != '\n' && byte != '\r') all += static_cast<char>(byte);
  }
  board.fields[8] = all;
  // The length is given because a plain C string would end at the first NUL: one NUL, six letters
  // and another NUL make eight bytes.
  board.fields[9] = std::string("\0middle\0", 8);
  return board;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { history = openHistory(dir.path()); }
  // Declared before history, so that the history is closed before its directory is removed.
  TempDir dir;
  std::unique_ptr<History> history;
};

// Makes six changes at rising times and reads them back in one go. The board with the difficult
// bytes goes through an add, a delete and a restore, so it has to come back whole three times.
TEST_F(HistoryTest, EveryKindOfChangeComesBackNewestFirstWithItsBoardsWhole) {
  ASSERT_NE(history, nullptr);
  BoardRecord kept = everyByteBoard();
  ASSERT_TRUE(history->recordAdd(CALLER, 100, kept).ok());
  HistoryResult<RecordedChange> deleted = history->recordDelete(Actor{3, "Vandal"}, 200, kept);
  ASSERT_TRUE(deleted.ok());
  ASSERT_TRUE(
      history->recordImport(SYSOP, 300, "bbslist.csv", {boardNamed("A"), boardNamed("B")}).ok());
  // An import that brought nothing is still a change of its own and keeps its source, as checked
  // below.
  ASSERT_TRUE(history->recordImport(SYSOP, 350, "empty.csv", {}).ok());
  ASSERT_TRUE(
      history
          ->recordPrune(SYSOP, 400,
                        {{boardNamed("Gone"), 150, 7}, {boardNamed("Never"), std::nullopt, 3}})
          .ok());
  ASSERT_TRUE(history->recordRestore(SYSOP, 500, {deleted.value.boards[0]}).ok());

  HistoryResult<std::vector<Change>> read = history->changes();
  ASSERT_TRUE(read.ok()) << read.error->message;
  const std::vector<Change>& changes = read.value;
  ASSERT_EQ(changes.size(), 6u);
  const ChangeKind order[] = {ChangeKind::Restored, ChangeKind::Pruned,  ChangeKind::Imported,
                              ChangeKind::Imported, ChangeKind::Deleted, ChangeKind::Added};
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].kind, order[i]) << i;

  const Change& restore = changes[0];
  EXPECT_EQ(restore.at, 500);
  EXPECT_EQ(restore.actor, SYSOP);
  ASSERT_EQ(restore.boards.size(), 1u);
  EXPECT_EQ(restore.boards[0].board, kept);
  // This is the ID of the board entry in the delete, not the number of the delete itself.
  EXPECT_EQ(restore.boards[0].restores, deleted.value.boards[0]);

  const Change& prune = changes[1];
  ASSERT_EQ(prune.boards.size(), 2u);
  EXPECT_EQ(prune.boards[0].board.fields[0], "Gone");
  EXPECT_EQ(prune.boards[0].lastAnswer, 150);
  EXPECT_EQ(prune.boards[0].failedChecks, 7);
  // No value means that the board never answered, which must stay different from an answer at time
  // 0.
  EXPECT_EQ(prune.boards[1].lastAnswer, std::nullopt);
  EXPECT_EQ(prune.boards[1].failedChecks, 3);

  EXPECT_EQ(changes[2].source, "empty.csv");
  EXPECT_TRUE(changes[2].boards.empty());
  EXPECT_EQ(changes[3].source, "bbslist.csv");
  ASSERT_EQ(changes[3].boards.size(), 2u);
  EXPECT_EQ(changes[3].boards[0].board.fields[0], "A");
  EXPECT_EQ(changes[3].boards[1].board.fields[0], "B");

  const Change& deletion = changes[4];
  EXPECT_EQ(deletion.actor, (Actor{3, "Vandal"}));
  ASSERT_EQ(deletion.boards.size(), 1u);
  EXPECT_EQ(deletion.boards[0].id, deleted.value.boards[0]);
  EXPECT_EQ(deletion.boards[0].board, kept);
  // The link in the other direction: here it is the number of the restore as a change, with its
  // time beside it.
  EXPECT_EQ(deletion.boards[0].restoredBy, restore.id);
  EXPECT_EQ(deletion.boards[0].restoredAt, 500);

  EXPECT_EQ(changes[5].actor, CALLER);
  EXPECT_EQ(changes[5].at, 100);
  ASSERT_EQ(changes[5].boards.size(), 1u);
  EXPECT_EQ(changes[5].boards[0].board, kept);
  // Only the removed entry is marked. The add holds the same board but was not what the restore
  // undid.
  EXPECT_EQ(changes[5].boards[0].restoredBy, std::nullopt);

  // The newest changes only: an import of several boards is one change.
  HistoryResult<std::vector<Change>> newest = history->changes(4);
  ASSERT_TRUE(newest.ok());
  // The four newest are the restore, the prune, the empty import and the import of A and B; the
  // delete and the add fall away. Counted by boards, the limit would have cut differently.
  ASSERT_EQ(newest.value.size(), 4u);
  EXPECT_EQ(newest.value[3].source, "bbslist.csv");
  EXPECT_EQ(newest.value[3].boards.size(), 2u);
}

TEST_F(HistoryTest, ChangesOutliveTheProcessThatWroteThem) {
  ASSERT_TRUE(history->recordDelete(CALLER, 10, everyByteBoard()).ok());
  // Closes the writer first, so that what the reader finds can only come from the file.
  history.reset();
  HistoryResult<std::unique_ptr<History>> reader = History::openForReading(dir.path());
  ASSERT_TRUE(reader.ok()) << reader.error->message;
  ASSERT_NE(reader.value, nullptr);
  HistoryResult<std::vector<Change>> read = reader.value->changes();
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read.value.size(), 1u);
  EXPECT_EQ(read.value[0].boards[0].board, everyByteBoard());
}

TEST_F(HistoryTest, ADeletedBoardIsRestoredOnceAndTheHistoryKnowsByWhich) {
  HistoryResult<RecordedChange> deleted = history->recordDelete(CALLER, 10, everyByteBoard());
  ASSERT_TRUE(deleted.ok());
  // The ID of the board's entry, which is what removedBoard() and recordRestore() take.
  int64_t id = deleted.value.boards[0];

  HistoryResult<std::optional<RemovedBoard>> before = history->removedBoard(id);
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(before.value.has_value());
  EXPECT_EQ(before.value->kind, ChangeKind::Deleted);
  EXPECT_EQ(before.value->at, 10);
  EXPECT_EQ(before.value->actor, CALLER);
  EXPECT_EQ(before.value->board, everyByteBoard());
  EXPECT_EQ(before.value->restoredBy, std::nullopt);
  EXPECT_EQ(before.value->restoredAt, std::nullopt);

  HistoryResult<RecordedChange> restored = history->recordRestore(SYSOP, 20, {id});
  ASSERT_TRUE(restored.ok()) << restored.error->message;
  HistoryResult<std::optional<RemovedBoard>> after = history->removedBoard(id);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value->restoredBy, restored.value.change);
  EXPECT_EQ(after.value->restoredAt, 20);

  // A second restore of the same entry would put the board into the list twice, so it is refused
  // as a rule of the history, not as a failure of the file.
  HistoryResult<RecordedChange> again = history->recordRestore(SYSOP, 30, {id});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error->failure, HistoryFailure::Refused);
  EXPECT_EQ(again.error->message, "ID " + std::to_string(id) + " was restored already");
}

// Sets up one deleted, one pruned and one added board, then restores the pruned one, so that there
// is an entry for each reason to refuse.
TEST_F(HistoryTest, ARestoreIsAllOrNothing) {
  HistoryResult<RecordedChange> first = history->recordDelete(CALLER, 10, boardNamed("First"));
  HistoryResult<RecordedChange> pruned =
      history->recordPrune(SYSOP, 11, {{boardNamed("Old"), {}, 3}});
  HistoryResult<RecordedChange> added = history->recordAdd(CALLER, 12, boardNamed("New"));
  ASSERT_TRUE(first.ok() && pruned.ok() && added.ok());
  int64_t firstId = first.value.boards[0];
  int64_t prunedId = pruned.value.boards[0];
  int64_t addedId = added.value.boards[0];
  ASSERT_TRUE(history->recordRestore(SYSOP, 13, {prunedId}).ok());

  struct Refusal {
    std::vector<int64_t> ids;
    std::string message;
  };
  // Every list starts with an ID that could be restored by itself, so a restore that wrote as it
  // went would leave its mark on firstId before it met the bad one. The last list is bad only
  // because the same ID comes twice.
  const Refusal refusals[] = {
      {{firstId, 999}, "ID 999 names no deleted or pruned board"},
      {{firstId, addedId}, "ID " + std::to_string(addedId) + " names no deleted or pruned board"},
      {{firstId, prunedId}, "ID " + std::to_string(prunedId) + " was restored already"},
      {{firstId, firstId}, "ID " + std::to_string(firstId) + " is given twice"},
  };
  for (const Refusal& refusal : refusals) {
    HistoryResult<RecordedChange> refused = history->recordRestore(SYSOP, 14, refusal.ids);
    ASSERT_FALSE(refused.ok()) << refusal.message;
    EXPECT_EQ(refused.error->failure, HistoryFailure::Refused);
    EXPECT_EQ(refused.error->message, refusal.message);
    // Nothing of it was recorded: the good ID stays restorable, and no restore was added.
    EXPECT_EQ(history->removedBoard(firstId).value->restoredBy, std::nullopt) << refusal.message;
    // Still the delete, the prune, the add and the one good restore.
    EXPECT_EQ(history->changes().value.size(), 4u) << refusal.message;
  }
  // The ID that stood in all the refused lists still works, which shows that none of them used it
  // up.
  HistoryResult<RecordedChange> restored = history->recordRestore(SYSOP, 15, {firstId});
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(history->removedBoard(firstId).value->restoredBy, restored.value.change);
  // An ID that is no removed board has no entry to restore from.
  HistoryResult<std::optional<RemovedBoard>> notRemoved = history->removedBoard(addedId);
  ASSERT_TRUE(notRemoved.ok());
  EXPECT_FALSE(notRemoved.value.has_value());
}

// The delete and restore in between must not hide who added the board: the answer is the add at
// time 100, not the restore at 300.
TEST_F(HistoryTest, ABoardOfTheListWasAddedByItsLastAddOrImport) {
  BoardRecord board = boardNamed("The Copper Lantern BBS", "telnet://Lantern.example.org:23");
  ASSERT_TRUE(history->recordAdd(CALLER, 100, board).ok());
  HistoryResult<RecordedChange> deleted = history->recordDelete(Actor{3, "Vandal"}, 200, board);
  ASSERT_TRUE(deleted.ok());
  ASSERT_TRUE(history->recordRestore(SYSOP, 300, {deleted.value.boards[0]}).ok());
  ASSERT_TRUE(history->recordImport(SYSOP, 400, "other.csv", {boardNamed("Imported")}).ok());

  // The same board as the list may hold it after an edit of its notes, written another way.
  BoardRecord edited = boardNamed("copper lantern", "lantern.example.org");
  edited.fields[8] = "edited notes";
  HistoryResult<std::vector<std::optional<Addition>>> found =
      history->additions({edited, boardNamed("Imported"), boardNamed("Unknown")});
  ASSERT_TRUE(found.ok()) << found.error->message;
  // One answer for each board asked about, in the same order, so an unknown board still takes its
  // place, without a value.
  ASSERT_EQ(found.value.size(), 3u);
  ASSERT_TRUE(found.value[0].has_value());
  EXPECT_EQ(found.value[0]->at, 100);  // the restore brought back the caller's board
  EXPECT_EQ(found.value[0]->kind, ChangeKind::Added);
  EXPECT_EQ(found.value[0]->actor, CALLER);
  ASSERT_TRUE(found.value[1].has_value());
  EXPECT_EQ(found.value[1]->kind, ChangeKind::Imported);
  EXPECT_EQ(found.value[1]->actor, SYSOP);
  EXPECT_FALSE(found.value[2].has_value());
}

}  // namespace
}  // namespace razized
