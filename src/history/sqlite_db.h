// A thin layer over SQLite: one connection, prepared statements with bound values, transactions,
// and waits for other processes' locks bounded by a deadline per operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace razized {

// What SQLite refused: its extended result code and its message. Thrown by this layer only,
// and caught at the history's own interface, so that it never reaches a caller.
struct SqlFailure : std::exception {
  SqlFailure(int result, std::string text, int error = 0)
      : code(result), message(std::move(text)), systemErrno(error) {}
  const char* what() const noexcept override { return message.c_str(); }

  int code;
  std::string message;
  int systemErrno = 0;  // the errno of a failed system call, when one failed
};

class Statement;

// One connection to a database file that already exists.
class Database {
 public:
  // Opens path for reading and writing, or for reading only; throws SqlFailure.
  Database(const std::string& path, bool readOnly);
  // Opens path for reading only, as a file that no process changes while it is open (SQLite's
  // immutable URI option): no lock is taken and no file is made beside it, and a WAL beside it
  // is not read. Throws SqlFailure.
  static std::unique_ptr<Database> immutable(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Waiting for another process's lock ends once budget has passed since the last call of
  // startOperation: the statement then fails with SQLITE_BUSY.
  void setWaitBudget(std::chrono::milliseconds budget) { budget_ = budget; }
  void startOperation();

  // Prepares one statement of constant text; its values are bound, never written into it.
  Statement prepare(std::string_view sql);
  // Runs constant SQL text of one or more statements without values (the schema's own).
  void run(const char* sql);
  // Runs one statement without values, trying again while another process holds a lock that
  // SQLite does not wait for itself (the switch to WAL mode takes the file's exclusive lock
  // without calling the busy handler), until the operation's time is up.
  void runWaiting(const char* sql);
  // The rowid of the last row this connection inserted.
  int64_t lastInsertId() const;
  // Rows the last statement changed.
  int changes() const;

  sqlite3* handle() const { return db_; }
  // Throws the connection's current error for result code code.
  [[noreturn]] void fail(int code) const;

 private:
  Database(const std::string& name, int flags);
  static int onBusy(void* self, int tries);
  sqlite3* db_ = nullptr;
  std::chrono::milliseconds budget_{2000};
  std::chrono::steady_clock::time_point deadline_{};
};

// A prepared statement. Values are bound by position, from 1.
class Statement {
 public:
  Statement(const Database& connection, sqlite3_stmt* statement);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  Statement& bind(int index, int64_t value);
  // Bytes as they are: a BLOB, so that CP437 text compares and comes back byte for byte.
  Statement& bindBytes(int index, std::string_view bytes);
  Statement& bindText(int index, std::string_view utf8);
  Statement& bind(int index, std::optional<int64_t> value);
  // Bytes, or NULL for none.
  Statement& bindOptionalBytes(int index, const std::optional<std::string>& bytes);

  // Runs the statement to its next row: true when there is one, false when it is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  // Makes it ready to run again with new values.
  void reset();

  int64_t integer(int column) const;
  std::optional<int64_t> optionalInteger(int column) const;
  std::string bytes(int column) const;
  std::optional<std::string> optionalBytes(int column) const;
  // The rowid of the row this statement's connection inserted last.
  int64_t lastInsertId() const;

 private:
  const Database* connection_;
  sqlite3_stmt* statement_;
};

// BEGIN IMMEDIATE: the write lock is taken at once (waiting as the connection's budget
// allows), so that a transaction never fails halfway for want of it. Rolled back unless
// committed.
class Transaction {
 public:
  explicit Transaction(Database& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& connection_;
  bool open_ = true;
};

}  // namespace razized
