// The file itself: where it is, its mode and group, its schema version and WAL mode, and every
// kind of file razized.db must not be taken for (damaged, another program's, a newer schema),
// which is refused with a clear error and left as it is.
#include "history/schema.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "door_fixture.h"
#include "history/history.h"
#include "history/history_file.h"
#include "history_fixtures.h"
#include "scripted_host.h"

namespace razized {
namespace {

namespace fs = std::filesystem;

TEST(HistoryFile, ANewHistoryIsCreatedBesideTheListWithItsSchemaInWalMode) {
  TempDir dir;
  mode_t mask = ::umask(022);
  std::unique_ptr<History> history = openHistory(dir.path());
  ::umask(mask);
  ASSERT_NE(history, nullptr);
  std::string path = dir.file("razized.db");
  EXPECT_EQ(history->path(), path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // it names callers: not for every user to read
  EXPECT_EQ(queryNumber(path, "PRAGMA user_version"), historySchemaVersion());
  EXPECT_EQ(queryNumber(path, "PRAGMA application_id"), HISTORY_APPLICATION_ID);
  EXPECT_EQ(queryText(path, "PRAGMA journal_mode"), "wal");
  // Open again, the schema is what it was; nothing is migrated twice.
  ASSERT_TRUE(history->recordAdd({1, "Caller"}, 5, boardNamed("Kept")).ok());
  history.reset();
  history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->changes().value.size(), 1u);
  EXPECT_EQ(queryNumber(path, "PRAGMA user_version"), historySchemaVersion());
}

// A history of the release before edits: its changes table allows no 'edit'. The first open
// that writes brings it up to date, every change and board kept, a delete still restorable.
TEST(HistoryFile, AHistoryFromBeforeEditsIsBroughtUpToDateWithEverythingKept) {
  TempDir dir;
  std::string path = dir.file("razized.db");
  int64_t deleted = 0;
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->recordAdd({1, "Caller"}, 5, boardNamed("Kept")).ok());
    HistoryResult<RecordedChange> gone = history->recordDelete({2, "Other"}, 6, boardNamed("Gone"));
    ASSERT_TRUE(gone.ok());
    deleted = gone.value.boards.front();
  }
  {
    Database db(path, false);
    db.run(R"sql(
BEGIN;
PRAGMA defer_foreign_keys = ON;
CREATE TABLE old AS SELECT * FROM changes;
DROP TABLE changes;
CREATE TABLE changes (
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('add', 'delete', 'import', 'restore', 'prune')),
  at INTEGER NOT NULL, node INTEGER NOT NULL, actor BLOB NOT NULL, source BLOB NOT NULL DEFAULT x'');
INSERT INTO changes SELECT * FROM old;
DROP TABLE old;
ALTER TABLE boards DROP COLUMN place_known;
ALTER TABLE boards DROP COLUMN before_address_key;
ALTER TABLE boards DROP COLUMN before_name_key;
ALTER TABLE boards DROP COLUMN after_address_key;
ALTER TABLE boards DROP COLUMN after_name_key;
PRAGMA user_version = 2;
COMMIT;
)sql");
  }
  std::unique_ptr<History> history = openHistory(dir.path());
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(queryNumber(path, "PRAGMA user_version"), historySchemaVersion());
  HistoryResult<std::vector<Change>> changes = history->changes();
  ASSERT_TRUE(changes.ok());
  ASSERT_EQ(changes.value.size(), 2u);
  EXPECT_EQ(changes.value[1].boards.front().board, boardNamed("Kept"));
  HistoryResult<std::optional<RemovedBoard>> removed = history->removedBoard(deleted);
  ASSERT_TRUE(removed.ok() && removed.value);
  EXPECT_EQ(removed.value->board, boardNamed("Gone"));
  HistoryResult<RecordedChange> edit = history->recordEdit(
      {0, "Sysop"}, 7, "", {EditedBoard{boardNamed("Kept"), boardNamed("Kept", "new.example")}});
  ASSERT_TRUE(edit.ok()) << edit.error->message;
  HistoryResult<std::optional<RemovedBoard>> before = history->removedBoard(edit.value.boards[0]);
  ASSERT_TRUE(before.ok() && before.value);
  EXPECT_EQ(before.value->kind, ChangeKind::Edited);
  EXPECT_EQ(before.value->board, boardNamed("Kept"));
  EXPECT_EQ(before.value->editedTo, boardNamed("Kept", "new.example"));
  EXPECT_EQ(queryNumber(path, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(queryText(path, "PRAGMA integrity_check"), "ok");
}

TEST(HistoryFile, ItFollowsAListSharedThroughALinkAndItsGroupsWriters) {
  TempDir shared;
  TempDir node;
  writeBytes(shared.file("RAZIZED.DAT"), listFileText(sampleBoards(1)));
  ASSERT_EQ(::chmod(shared.file("RAZIZED.DAT").c_str(), 0660), 0);
  ASSERT_EQ(::symlink(shared.file("RAZIZED.DAT").c_str(), node.file("RAZIZED.DAT").c_str()), 0);
  mode_t mask = ::umask(002);
  std::unique_ptr<History> history = openHistory(node.path());
  ::umask(mask);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->path(), shared.file("razized.db"));
  EXPECT_FALSE(fs::exists(node.file("razized.db")));
  struct stat db {};
  struct stat list {};
  ASSERT_EQ(::stat(shared.file("razized.db").c_str(), &db), 0);
  ASSERT_EQ(::stat(shared.file("RAZIZED.DAT").c_str(), &list), 0);
  // The nodes that may write the list through its group may write its history too.
  EXPECT_EQ(db.st_mode & 07777, 0660u);
  EXPECT_EQ(db.st_gid, list.st_gid);

  // A link that leads nowhere (a share not mounted) names no place for a history.
  TempDir lost;
  ASSERT_EQ(::symlink(lost.file("missing/RAZIZED.DAT").c_str(), lost.file("RAZIZED.DAT").c_str()),
            0);
  HistoryResult<std::unique_ptr<History>> refused = History::open(lost.path(), HistoryUse::Door);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->failure, HistoryFailure::Unavailable);
  EXPECT_EQ(filesIn(lost.path()), std::set<std::string>{"RAZIZED.DAT"});
}

// Runs what in a child process as user uid, with primary group gid and the other groups, and
// returns its exit code.
int asUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<int()>& what) {
  return runInChildren(1, [&](int) {
    groups.insert(groups.begin(), gid);
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
        ::setuid(uid) != 0) {
      return 90;
    }
    return what();
  })[0];
}

// 0 when path is a regular file of group gid and mode mode; a number that says what differs.
int accessIs(const std::string& path, gid_t gid, mode_t mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 10;
  if (st.st_gid != gid) return 11;
  if ((st.st_mode & 07777) != mode) return 12;
  return 0;
}

// A list shared by the users of a group, each with a primary group of their own and a umask
// that takes the group's write away: every one of them may still write the history, its WAL
// files included, whichever of them created it.
TEST(HistoryFile, TheGroupOfASharedListWritesItsHistoryWhateverTheUmask) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as several users";
  constexpr uid_t FIRST = 4331, SECOND = 4332;
  constexpr gid_t STAFF = 4330, FIRSTS = 4333, SECONDS = 4334;
  TempDir dir;
  writeBytes(dir.file("RAZIZED.DAT"), listFileText(sampleBoards(1)));
  ASSERT_EQ(::chown(dir.path().c_str(), 0, STAFF), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0775), 0);
  ASSERT_EQ(::chown(dir.file("RAZIZED.DAT").c_str(), 0, STAFF), 0);
  ASSERT_EQ(::chmod(dir.file("RAZIZED.DAT").c_str(), 0660), 0);
  std::string db = dir.file("razized.db");
  auto recordAs = [&](uid_t uid, gid_t own, int board) {
    return asUser(uid, own, {STAFF}, [&] {
      ::umask(022);
      HistoryResult<std::unique_ptr<History>> opened = History::open(dir.path(), HistoryUse::Door);
      if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.error->message.c_str());
        return 1;
      }
      if (!opened.value->recordAdd({1, "Caller"}, board, sampleBoard(board)).ok()) return 2;
      // While it is open, the WAL files are there, and the group's.
      for (const char* beside : {"-wal", "-shm"}) {
        if (int differs = accessIs(db + beside, STAFF, 0660))
          return differs + (beside[1] == 'w' ? 10 : 20);
      }
      return 0;
    });
  };
  EXPECT_EQ(recordAs(FIRST, FIRSTS, 1), 0);
  EXPECT_EQ(accessIs(db, STAFF, 0660), 0);
  EXPECT_EQ(recordAs(SECOND, SECONDS, 2), 0);
  EXPECT_EQ(openHistory(dir.path())->changes().value.size(), 2u);
}

// A history that an earlier version made without the group's write is put right by its owner.
TEST(HistoryFile, AHistoryWithoutTheGroupsWriteIsPutRightByItsOwner) {
  TempDir dir;
  writeBytes(dir.file("RAZIZED.DAT"), listFileText(sampleBoards(1)));
  ASSERT_EQ(::chmod(dir.file("RAZIZED.DAT").c_str(), 0660), 0);
  ASSERT_NE(openHistory(dir.path()), nullptr);
  ASSERT_EQ(::chmod(dir.file("razized.db").c_str(), 0640), 0);
  ASSERT_NE(openHistory(dir.path()), nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("razized.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A history of one change, as a file closed by its last writer.
std::string historyBytes() {
  TempDir dir;
  {
    std::unique_ptr<History> history = openHistory(dir.path());
    for (int i = 0; i < 40; ++i) history->recordDelete({1, "Caller"}, i, sampleBoard(i));
  }
  return readBytes(dir.file("razized.db"));
}

struct BadFile {
  const char* name;
  std::string bytes;
  HistoryFailure failure;
  const char* says;  // part of the message
};

void PrintTo(const BadFile& file, std::ostream* os) {
  *os << file.name;
}

class BadHistoryFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadHistoryFile, IsRefusedWithAClearErrorAndLeftAsItIs) {
  const BadFile& bad = GetParam();
  TempDir dir;
  std::string path = dir.file("razized.db");
  writeBytes(path, bad.bytes);
  for (bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "open" : "openForReading");
    HistoryResult<std::unique_ptr<History>> opened =
        writing ? History::open(dir.path(), HistoryUse::Door) : History::openForReading(dir.path());
    std::optional<HistoryError> error = opened.error;
    // Some damage shows only once the damaged part is read.
    if (opened.ok() && opened.value != nullptr) error = opened.value->changes().error;
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->failure, bad.failure) << error->message;
    EXPECT_NE(error->message.find(path), std::string::npos) << error->message;
    EXPECT_NE(error->message.find(bad.says), std::string::npos) << error->message;
  }
  EXPECT_TRUE(readBytes(path) == bad.bytes) << "the file was changed";
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"razized.db"});
}

std::vector<BadFile> badFiles() {
  const std::string good = historyBytes();
  std::string scrambled = good;
  for (size_t i = 4096; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(0xA5);
  return {
      {"Text", "RAZIZED.DAT is not this\n", HistoryFailure::Damaged, "not a database"},
      {"CutInItsHeader", good.substr(0, 60), HistoryFailure::Damaged, "move the file aside"},
      {"CutAfterItsFirstPage", good.substr(0, 4096 + 100), HistoryFailure::Damaged,
       "move the file aside"},
      {"ScrambledPages", scrambled, HistoryFailure::Damaged, "move the file aside"},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, BadHistoryFile, ::testing::ValuesIn(badFiles()),
                         [](const ::testing::TestParamInfo<BadFile>& param) {
                           return std::string(param.param.name);
                         });

TEST(HistoryFile, AnotherProgramsDatabaseAndANewerSchemaAreNotTouched) {
  struct Case {
    const char* name;
    bool onHistory;     // setUp runs on a history, else on an empty file
    const char* setUp;  // SQL
    HistoryFailure failure;
    const char* says;
  };
  const Case cases[] = {
      {"another program's", false, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine');",
       HistoryFailure::Damaged, "another program"},
      {"a newer razized's", true, "PRAGMA user_version = 99", HistoryFailure::TooNew,
       "newer razized (schema 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.file("razized.db");
    if (c.onHistory) {
      openHistory(dir.path());
    } else {
      writeBytes(path, "");
    }
    {
      Database db(path, false);
      db.run(c.setUp);
    }
    std::string before = readBytes(path);
    for (bool writing : {true, false}) {
      HistoryResult<std::unique_ptr<History>> opened =
          writing ? History::open(dir.path(), HistoryUse::Command)
                  : History::openForReading(dir.path());
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error->failure, c.failure);
      EXPECT_NE(opened.error->message.find(c.says), std::string::npos) << opened.error->message;
    }
    EXPECT_TRUE(readBytes(path) == before) << "the file was changed";
  }
}

TEST(HistoryFile, NoHistoryYetIsAnEmptyHistoryForAReaderAndIsNotCreated) {
  TempDir dir;
  HistoryResult<std::unique_ptr<History>> missing = History::openForReading(dir.path());
  ASSERT_TRUE(missing.ok()) << missing.error->message;
  EXPECT_EQ(missing.value, nullptr);
  EXPECT_TRUE(filesIn(dir.path()).empty());
  writeBytes(dir.file("razized.db"), "");
  HistoryResult<std::unique_ptr<History>> empty = History::openForReading(dir.path());
  ASSERT_TRUE(empty.ok()) << empty.error->message;
  EXPECT_EQ(empty.value, nullptr);
}

}  // namespace
}  // namespace razized
