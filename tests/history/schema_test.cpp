// The file itself: where it is, its mode and group, its schema version and WAL mode, and every
// kind of file razized.db must not be taken for (damaged, another program's, a newer schema),
// which is refused with a clear error and left as it is.
#include "history/schema.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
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
