// A visit's adds and deletes into the history: noted at once, recorded when asked, and what the
// history cannot take kept for the next change and the end of the visit, then given up in the
// log.
#include "history/door_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history_fixtures.h"
#include "scripted_host.h"

namespace razized {
namespace {

// Drives the part of the door that passes a visit's adds and deletes on to the history, and reads
// the result back through a separate reader. A change goes through two steps: note() puts it in a
// queue in memory and recordNoted() tries to write the queue; finish() makes the last try and
// gives up what is left. The tests block the writing with a lock held by a child process or with a
// damaged file, then watch waiting(), the logged lines and the recorded changes.
const Actor CALLER{3, "Jane Doe"};

struct DoorHistoryTest : ::testing::Test {
  TempDir dir;
  std::vector<std::string> logged;
  // Declared after dir and logged, because it is built from the path of the one and its callback
  // writes into the other; this order also makes it go away before they do.
  DoorHistory history{dir.path(), CALLER,
                      [this](std::string_view line) { logged.emplace_back(line); }};

  std::string db() const { return dir.file("razized.db"); }
  // A successful open can still hold no history, so the pointer is checked as well as the result,
  // and both cases give an empty list. The changes come newest first.
  std::vector<Change> recorded() {
    auto reader = History::openForReading(dir.path());
    EXPECT_TRUE(reader.ok()) << reader.error->message;
    if (!reader.ok() || reader.value == nullptr) return {};
    return reader.value->changes().value;
  }
  // Counts lines, not occurrences: a line that holds the text twice counts once.
  size_t loggedWith(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : logged) n += line.find(part) != std::string::npos;
    return n;
  }
};

const std::string DAMAGED = "not a database at all, only text that a careless copy left here\n";

TEST_F(DoorHistoryTest, NotedChangesAreRecordedInOrderWhenAsked) {
  // CP437 bytes and a line longer than the door shows: kept exactly.
  BoardRecord deleted = boardNamed("Caf\x82 Nocturne, a name far longer than the door keeps",
                                   "telnet.cafe-nocturne.example.org:2323");
  BoardRecord added = boardNamed("Neon Harbor", "neon.example");
  history.note(ChangeKind::Deleted, deleted, 1000);
  history.note(ChangeKind::Added, added, 1001);
  // Checked before recordNoted(), since that call is the one that creates the file.
  EXPECT_FALSE(std::filesystem::exists(db())) << "noting a change writes nothing";
  EXPECT_EQ(history.waiting(), 2u);

  history.recordNoted();
  EXPECT_EQ(history.waiting(), 0u);
  std::vector<Change> changes = recorded();
  ASSERT_EQ(changes.size(), 2u);
  // The delete's line names the ID that puts the board back, and the command; an add has none.
  ASSERT_EQ(changes[1].boards.size(), 1u);
  // The ID belongs to the board's entry in the delete, which is the older change and therefore at
  // index 1.
  std::string id = std::to_string(changes[1].boards[0].id);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "history: deleted board \"Caf\x82 Nocturne, a name far longer than the door "
            "keeps\" has ID " +
                id + "; razized restore " + id + " puts it back");
  EXPECT_EQ(changes[1].kind, ChangeKind::Deleted);
  EXPECT_EQ(changes[1].at, 1000);
  EXPECT_EQ(changes[1].actor, CALLER);
  ASSERT_EQ(changes[1].boards.size(), 1u);
  EXPECT_EQ(changes[1].boards[0].board, deleted);
  EXPECT_EQ(changes[0].kind, ChangeKind::Added);
  EXPECT_EQ(changes[0].at, 1001);
  ASSERT_EQ(changes[0].boards.size(), 1u);
  EXPECT_EQ(changes[0].boards[0].board, added);
}

TEST_F(DoorHistoryTest, ABusyHistoryKeepsTheChangeForTheNextOne) {
  openHistory(dir.path());
  // Another process has to hold the lock, and holding() waits until the child reports that its
  // transaction has begun, so the try below is sure to meet it.
  auto holder = std::make_unique<LockHolder>(db());
  ASSERT_TRUE(holder->holding());
  history.note(ChangeKind::Deleted, boardNamed("Alpha"), 1000);
  history.recordNoted();
  EXPECT_EQ(history.waiting(), 1u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("deleted board \"Alpha\" not recorded yet"), std::string::npos)
      << logged[0];
  EXPECT_NE(logged[0].find("another process held it"), std::string::npos) << logged[0];
  // Nothing new noted: no second try, and no second wait for the lock.
  history.recordNoted();
  EXPECT_EQ(logged.size(), 1u);

  // Zero is the child's exit status, which says that it kept the lock until it was told to let go.
  EXPECT_EQ(holder->release(), 0);
  history.note(ChangeKind::Added, boardNamed("Beta"), 1005);
  history.recordNoted();
  EXPECT_EQ(history.waiting(), 0u);
  // The two are Alpha, which had waited, and Beta, noted just now: a new change takes the waiting
  // ones along in the same try.
  EXPECT_EQ(loggedWith("2 changes that waited recorded now"), 1u) << logged.back();
  std::vector<Change> changes = recorded();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].kind, ChangeKind::Deleted);  // the older change first, at its own time
  EXPECT_EQ(changes[1].at, 1000);
  EXPECT_EQ(changes[0].boards.at(0).board, boardNamed("Beta"));
}

TEST_F(DoorHistoryTest, TheEndOfTheVisitRecordsWhatWaitedOnceTheHistoryIsFree) {
  openHistory(dir.path());
  auto holder = std::make_unique<LockHolder>(db());
  ASSERT_TRUE(holder->holding());
  history.note(ChangeKind::Deleted, boardNamed("Alpha"), 1000);
  history.recordNoted();
  EXPECT_EQ(holder->release(), 0);
  // Nothing new was noted since the failed try, so recordNoted() would not try again here;
  // finish() does.
  history.finish();
  EXPECT_EQ(history.waiting(), 0u);
  EXPECT_EQ(loggedWith("1 change that waited recorded now"), 1u);
  EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(DoorHistoryTest, WhatTheHistoryStillCannotTakeAtTheEndIsGivenUpInTheLog) {
  writeBytes(db(), DAMAGED);
  history.note(ChangeKind::Deleted, boardNamed("Alpha"), 1000);
  history.recordNoted();
  history.note(ChangeKind::Added, boardNamed("Beta"), 1001);
  history.recordNoted();
  EXPECT_EQ(history.waiting(), 2u);
  // The second failed try speaks for the whole queue, not only for the newest change.
  EXPECT_EQ(loggedWith("2 changes not recorded yet"), 1u);
  history.finish();
  EXPECT_EQ(history.waiting(), 0u);
  EXPECT_EQ(loggedWith("deleted board \"Alpha\" is gone from the list but not in the history"), 1u);
  // With the history out of reach, the log is the last place that holds a deleted board, so all
  // ten of its lines are written out; the empty brackets are its empty address.
  EXPECT_EQ(loggedWith(
                "its lines were: [Alpha] [2] [] [33600] [Mystic] [Sysop] [Town] [24h] [one] [two]"),
            1u);
  EXPECT_EQ(loggedWith("added board \"Beta\" is in the list but not in the history"), 1u);
  EXPECT_EQ(readBytes(db()), DAMAGED) << "a damaged history is left as it is";
}

TEST_F(DoorHistoryTest, AHistoryMovedAsideMeanwhileIsStartedAfresh) {
  writeBytes(db(), DAMAGED);
  history.note(ChangeKind::Deleted, boardNamed("Alpha"), 1000);
  history.recordNoted();
  ASSERT_EQ(history.waiting(), 1u);
  // Once the damaged file has another name, the next try finds none in its place and makes a new
  // history, which takes both Alpha and Beta.
  std::filesystem::rename(db(), db() + ".damaged");
  history.note(ChangeKind::Deleted, boardNamed("Beta"), 1001);
  history.recordNoted();
  EXPECT_EQ(history.waiting(), 0u);
  EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(DoorHistoryTest, AVisitThatKeepsChangingAnUnreachableHistoryKeepsItsNewestChanges) {
  writeBytes(db(), DAMAGED);
  // Two more than the queue holds, so that exactly the two oldest, boards 1 and 2, are pushed out.
  const int changes = static_cast<int>(DoorHistory::MOST_WAITING) + 2;
  for (int n = 1; n <= changes; ++n) {
    history.note(ChangeKind::Added, boardNamed("Board " + std::to_string(n)), n);
    history.recordNoted();
  }
  EXPECT_EQ(history.waiting(), DoorHistory::MOST_WAITING);
  // Each change pushed out is reported when it happens, once for board 1 and once for board 2.
  EXPECT_EQ(loggedWith("too many changes waited"), 2u);
  EXPECT_EQ(loggedWith("added board \"Board 1\" is in the list but not in the history"), 1u);
  EXPECT_EQ(loggedWith("added board \"Board 2\" is in the list but not in the history"), 1u);
  // The way is clear now, so finish() can write what the queue kept, and the kept changes can be
  // read back.
  std::filesystem::remove(db());
  history.finish();
  std::vector<Change> kept = recorded();
  ASSERT_EQ(kept.size(), DoorHistory::MOST_WAITING);
  // Newest first puts the oldest survivor at the back: board 3, as 1 and 2 were dropped.
  EXPECT_EQ(kept.back().boards.at(0).board, boardNamed("Board 3"));
  EXPECT_EQ(kept.front().boards.at(0).board, boardNamed("Board " + std::to_string(changes)));
}

}  // namespace
}  // namespace razized
