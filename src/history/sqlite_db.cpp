// SQLite connections and statements, every failure as an SqlFailure.
#include "history/sqlite_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

namespace razized {

namespace {

// Sleeps between tries for a lock: short at first, for the usual brief transaction of another
// node, then at most this long.
constexpr std::chrono::milliseconds LONGEST_SLEEP{20};

}  // namespace

// Neither mode includes SQLITE_OPEN_CREATE, so a missing file is a failure and is not created
// here.
Database::Database(const std::string& path, bool readOnly)
    : Database(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) {}

// SQLite takes no locks and looks for no changes on an immutable file, so this is only for a file
// that nothing writes to while it is open.
std::unique_ptr<Database> Database::immutable(const std::string& path) {
  // A URI names the file: every byte but the unreserved ones is escaped.
  std::string uri = "file:";
  // Unsigned, because isalnum is undefined for negative values and a sign-extended byte would
  // print as more than two hex digits.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      // A space becomes %20 and a question mark %3F; left bare, the latter would end the path and
      // start the URI's parameters. Three characters and the terminator fill the buffer.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  uri += "?immutable=1";
  return std::unique_ptr<Database>(new Database(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI));
}

Database::Database(const std::string& name, int flags) {
  int code = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    SqlFailure failure{code, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code),
                       db_ != nullptr ? sqlite3_system_errno(db_) : 0};
    // A failed open usually still yields a handle, which must be closed here, as no destructor
    // runs when a constructor throws. The error is read first, since closing ends the handle it
    // comes from.
    sqlite3_close(db_);
    db_ = nullptr;
    throw failure;
  }
  sqlite3_extended_result_codes(db_, 1);
  // SQLite keeps this pointer for later calls, so the object must stay at its address while the
  // connection is open.
  sqlite3_busy_handler(db_, &Database::onBusy, this);
  startOperation();
}

Database::~Database() {
  sqlite3_close(db_);
}

// The budget covers all lock waits until the next call, not each wait separately.
void Database::startOperation() {
  deadline_ = std::chrono::steady_clock::now() + budget_;
}

int Database::onBusy(void* self, int tries) {
  auto* connection = static_cast<Database*>(self);
  auto now = std::chrono::steady_clock::now();
  if (now >= connection->deadline_) return 0;
  // The sleeps run 1, 2, 4, 8, 16 and then 20 ms. Capping the shift at 5 keeps it from overflowing
  // after many tries, and the last sleep is cut to end at the deadline.
  auto sleep = std::min(std::chrono::milliseconds(1 << std::min(tries, 5)), LONGEST_SLEEP);
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(sleep, connection->deadline_ - now));
  return 1;
}

// The length is passed because a string_view need not end in a null. Only the first statement in
// the text is compiled, and the result must not outlive this connection.
Statement Database::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) fail(code);
  return Statement(*this, statement);
}

void Database::run(const char* sql) {
  int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) fail(code);
}

// SQLite can report busy without calling the busy handler, so the wait is repeated here under the
// same deadline. The text is run again from its start, so it must bear repeating.
void Database::runWaiting(const char* sql) {
  for (int tries = 0;; ++tries) {
    int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return;
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, masks to 5, SQLITE_BUSY.
    if ((code & 0xff) != SQLITE_BUSY || onBusy(this, tries) == 0) fail(code);
  }
}

int64_t Database::lastInsertId() const {
  return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
  return sqlite3_changes(db_);
}

void Database::fail(int code) const {
  // The connection's own code is the extended one; a bare code from a call stands otherwise.
  int extended = sqlite3_extended_errcode(db_);
  // The extended code is used only if it belongs to the same primary error; otherwise it is left
  // from another call.
  if ((extended & 0xff) != (code & 0xff)) extended = code;
  throw SqlFailure{extended, sqlite3_errmsg(db_), sqlite3_system_errno(db_)};
}

Statement::Statement(const Database& connection, sqlite3_stmt* statement)
    : connection_(&connection), statement_(statement) {}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), statement_(other.statement_) {
  // Without this both objects would finalize one statement; finalizing null does nothing.
  other.statement_ = nullptr;
}

Statement& Statement::bind(int index, int64_t value) {
  int code = sqlite3_bind_int64(statement_, index, value);
  if (code != SQLITE_OK) connection_->fail(code);
  return *this;
}

Statement& Statement::bindBytes(int index, std::string_view bytes) {
  // A null pointer would bind NULL, not an empty BLOB.
  const char* data = bytes.empty() ? "" : bytes.data();
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may end before the statement
  // runs. Parameters count from 1, result columns from 0.
  int code = sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) connection_->fail(code);
  return *this;
}

Statement& Statement::bindText(int index, std::string_view utf8) {
  const char* data = utf8.empty() ? "" : utf8.data();
  int code =
      sqlite3_bind_text64(statement_, index, data, utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK) connection_->fail(code);
  return *this;
}

Statement& Statement::bind(int index, std::optional<int64_t> value) {
  if (value) return bind(index, *value);
  int code = sqlite3_bind_null(statement_, index);
  if (code != SQLITE_OK) connection_->fail(code);
  return *this;
}

Statement& Statement::bindOptionalBytes(int index, const std::optional<std::string>& bytes) {
  if (bytes) return bindBytes(index, std::string_view(*bytes));
  int code = sqlite3_bind_null(statement_, index);
  if (code != SQLITE_OK) connection_->fail(code);
  return *this;
}

bool Statement::step() {
  int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // fail always throws, so no value is returned on this path.
  connection_->fail(code);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(statement_);
  // A reset alone keeps the old bindings; cleared, a parameter not bound again is NULL, not the
  // last row's value.
  sqlite3_clear_bindings(statement_);
}

// NULL reads as 0 here; optionalInteger tells the two apart.
int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::optional<int64_t> Statement::optionalInteger(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(statement_, column);
}

std::string Statement::bytes(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  int size = sqlite3_column_bytes(statement_, column);
  // SQLite gives a null pointer for an empty BLOB as well as for NULL, so both become an empty
  // string; optionalBytes checks the type first to separate them.
  if (data == nullptr || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::optional<std::string> Statement::optionalBytes(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return bytes(column);
}

int64_t Statement::lastInsertId() const {
  return connection_->lastInsertId();
}

Transaction::Transaction(Database& connection) : connection_(connection) {
  // IMMEDIATE takes the write lock at the start, so what is read inside cannot be changed by
  // another writer before this transaction writes.
  connection_.run("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  // Run directly and its result dropped: this may happen while an SqlFailure is unwinding, when a
  // second throw would end the program.
  if (open_) sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  connection_.run("COMMIT");
  // Cleared only after COMMIT succeeds; if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace razized
