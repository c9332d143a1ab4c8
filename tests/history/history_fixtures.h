// Helpers of the history tests: boards with chosen text, a history opened or the test fails,
// and a look into the file with SQLite itself.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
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

}  // namespace razized
