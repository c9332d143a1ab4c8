// Helpers of the history tests: boards with chosen text, a history opened or the test fails,
// and a look into the file with SQLite itself.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "boards/board_table.h"
#include "history/history.h"
#include "history/sqlite_db.h"

namespace razized {

// A board with every field filled; name and address as given.
inline BoardRecord boardNamed(const std::string& name, const std::string& address = "") {
  BoardRecord board;
  board.fields = {name, "2", address, "33600", "Mystic", "Sysop", "Town", "24h", "one", "two"};
  return board;
}

// The history of dir, opened for writing; fails the test (and is null) when it does not open.
inline std::unique_ptr<History> openHistory(const std::string& dir,
                                            HistoryUse use = HistoryUse::Command) {
  HistoryResult<std::unique_ptr<History>> opened = History::open(dir, use);
  EXPECT_TRUE(opened.ok()) << opened.error->message;
  return std::move(opened.value);
}

// The first column of the first row that sql (constant text) gives on the file at path.
inline int64_t queryNumber(const std::string& path, const char* sql) {
  Database db(path, true);
  Statement statement = db.prepare(sql);
  return statement.step() ? statement.integer(0) : -1;
}

inline std::string queryText(const std::string& path, const char* sql) {
  Database db(path, true);
  Statement statement = db.prepare(sql);
  return statement.step() ? statement.bytes(0) : std::string();
}

// The names of the files in dir.
inline std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A test whose local time is UTC, put back afterwards.
class InUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (savedTz_) {
      ::setenv("TZ", savedTz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> savedTz_;
};

// A child process that holds the history's write lock from when holding() returns until
// release(); it then records nothing.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    if (::pipe(held_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      int code = 1;
      {
        Database db(path, false);
        Transaction transaction(db);
        char byte = 'h';
        if (::write(held_[1], &byte, 1) == 1 && ::read(release_[0], &byte, 1) == 1) code = 0;
      }
      ::_exit(code);
    }
  }
  ~LockHolder() { release(); }
  bool holding() {
    char byte = 0;
    return pid_ > 0 && ::read(held_[0], &byte, 1) == 1;
  }
  int release() {
    if (pid_ <= 0) return -1;
    char byte = 'r';
    int status = 0;
    if (::write(release_[1], &byte, 1) != 1 || ::waitpid(pid_, &status, 0) != pid_) status = -1;
    pid_ = -1;
    for (int fd : {held_[0], held_[1], release_[0], release_[1]}) ::close(fd);
    return status;
  }

 private:
  int held_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace razized
