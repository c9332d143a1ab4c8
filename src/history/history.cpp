// The history's calls: each change one transaction of bound statements, every failure a value.
#include "history/history.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>

#include "boards/list_file.h"
#include "files/files.h"
#include "history/board_key.h"
#include "history/history_file.h"
#include "history/schema.h"
#include "history/sqlite_db.h"

namespace razized {

namespace {

// The table is read both ways: kindNamed turns stored text into a kind, changeKindName turns a
// kind into the text to store.
struct KindName {
  ChangeKind kind;
  std::string_view name;
};

// These words are what the kind column of the changes table holds, and queries below spell some of
// them out ('delete', 'prune', 'edit' and others). A word changed here must change there too, and
// rows already stored under the old word would then be read as damage.
constexpr KindName KIND_NAMES[] = {
    {ChangeKind::Added, "add"},       {ChangeKind::Deleted, "delete"},
    {ChangeKind::Imported, "import"}, {ChangeKind::Restored, "restore"},
    {ChangeKind::Pruned, "prune"},    {ChangeKind::Edited, "edit"}};

// Throws instead of returning an error, so it belongs inside work run by caught or guarded, which
// adds the file's path and the advice for a damaged history.
ChangeKind kindNamed(std::string_view name) {
  for (const KindName& entry : KIND_NAMES) {
    if (entry.name == name) return entry.kind;
  }
  throw HistoryError{HistoryFailure::Damaged, "holds a change of unknown kind"};
}

// The ten fields in file order: the columns name to note2 of the boards table.
constexpr const char* INSERT_CHANGE =
    "INSERT INTO changes (kind, at, node, actor, source) VALUES (?1, ?2, ?3, ?4, ?5)";
// insertBoard binds these by number: ?1 the change, ?2 to ?11 the ten fields, ?12 and ?13 the
// board's own key, ?14 to ?17 the single values, ?18 to ?21 the neighbours' keys. A column put in
// the middle shifts the numbers after it.
constexpr const char* INSERT_BOARD =
    "INSERT INTO boards (change, name, nodes, address, speed, software, sysop, location, hours, "
    "note1, note2, address_key, name_key, restores, last_answer, failed_checks, place_known, "
    "before_address_key, before_name_key, after_address_key, after_name_key) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20, ?21)";
// Statement parameters count from 1 and ?1 is the change, so the fields start at 2. The result
// columns further down count from 0.
constexpr int BOARD_FIRST_FIELD = 2;

// The lines an edit put in place belong to an 'edit' change too, but carry a restores value; the
// test for NULL leaves them out, so that just the replaced lines count as removed. The LEFT JOIN
// keeps boards not restored yet, with a NULL r.at.
constexpr const char* SELECT_REMOVED =
    "SELECT b.id, c.kind, c.at, c.node, c.actor, b.restored_by, r.at, b.name, b.nodes, "
    "b.address, b.speed, b.software, b.sysop, b.location, b.hours, b.note1, b.note2, "
    "b.place_known, b.before_address_key, b.before_name_key, b.after_address_key, "
    "b.after_name_key "
    "FROM boards b JOIN changes c ON c.id = b.change "
    "LEFT JOIN changes r ON r.id = b.restored_by "
    "WHERE b.id = ?1 AND b.restores IS NULL AND c.kind IN ('delete', 'prune', 'edit')";
// Columns 0 to 6 are b.id to r.at, so the ten fields take 7 to 16 and place_known follows at 17,
// with the four neighbour keys at 18 to 21.
constexpr int REMOVED_FIRST_FIELD = 7;
constexpr int REMOVED_PLACE = 17;

// The lines an edit put in place of the lines with this ID.
constexpr const char* SELECT_EDITED_TO =
    "SELECT name, nodes, address, speed, software, sysop, location, hours, note1, note2 "
    "FROM boards WHERE restores = ?1 AND change = (SELECT change FROM boards WHERE id = ?1)";

// The test on restored_by makes a second restore of the same row change nothing, which
// recordRestore notices by the count of changed rows.
constexpr const char* MARK_RESTORED =
    "UPDATE boards SET restored_by = ?1 WHERE id = ?2 AND restored_by IS NULL";

// The changes with their boards, a row per board; SELECT_CHANGE is the one change with an ID.
constexpr const char* SELECT_CHANGES =
    "SELECT c.id, c.kind, c.at, c.node, c.actor, c.source, b.id, b.restores, b.restored_by, "
    "r.at, b.last_answer, b.failed_checks, b.name, b.nodes, b.address, b.speed, b.software, "
    "b.sysop, b.location, b.hours, b.note1, b.note2 "
    "FROM (SELECT * FROM changes ORDER BY id DESC LIMIT ?1) AS c "
    "LEFT JOIN boards b ON b.change = c.id "
    "LEFT JOIN changes r ON r.id = b.restored_by "
    "ORDER BY c.id DESC, b.id";
// The columns must stay the same, in the same order, as in SELECT_CHANGES: readChanges reads the
// rows of either by number.
constexpr const char* SELECT_CHANGE =
    "SELECT c.id, c.kind, c.at, c.node, c.actor, c.source, b.id, b.restores, b.restored_by, "
    "r.at, b.last_answer, b.failed_checks, b.name, b.nodes, b.address, b.speed, b.software, "
    "b.sysop, b.location, b.hours, b.note1, b.note2 "
    "FROM (SELECT * FROM changes WHERE id = ?1) AS c "
    "LEFT JOIN boards b ON b.change = c.id "
    "LEFT JOIN changes r ON r.id = b.restored_by "
    "ORDER BY b.id";
// Six columns of the change and six of the board row come before the name, 0 to 11.
constexpr int CHANGES_FIRST_FIELD = 12;

// The key comes first, as ?1 and ?2, because bindKey binds those two numbers.
constexpr const char* INSERT_CHECK =
    "INSERT INTO checks (address_key, name_key, at, verdict, outcome, connected_to, "
    "connect_micros, first_line, detail, outage) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// A board's checks since an add, an import or a restore of a board with its key last brought it
// into the list; the failures counted are those after its last answer, in the order checked.
// The checks of a run in which every board failed count for nothing.
constexpr const char* SELECT_CHECK_SUMMARY = R"sql(
WITH since AS (
  SELECT coalesce(max(c.at), -9223372036854775807) AS at
  FROM boards b JOIN changes c ON c.id = b.change
  WHERE b.address_key = ?1 AND b.name_key = ?2 AND c.kind IN ('add', 'import', 'restore')),
mine AS (
  SELECT id, at, verdict FROM checks
  WHERE address_key = ?1 AND name_key = ?2 AND at >= (SELECT at FROM since) AND outage = 0),
answer AS (SELECT id, at FROM mine WHERE verdict = 0 ORDER BY at DESC, id DESC LIMIT 1),
failures AS (
  SELECT at FROM mine WHERE verdict = 1
    AND (NOT EXISTS (SELECT 1 FROM answer) OR (at, id) > (SELECT at, id FROM answer)))
SELECT (SELECT count(*) FROM mine WHERE verdict IN (0, 1)),
       (SELECT count(*) FROM mine WHERE verdict = 2),
       (SELECT at FROM answer),
       (SELECT count(*) FROM failures),
       (SELECT min(at) FROM failures),
       (SELECT max(at) FROM failures)
)sql";

// A board restored was added long before; its addition is the add or import that first
// brought it, not the sysop's restore.
constexpr const char* SELECT_ADDITION =
    "SELECT c.at, c.kind, c.node, c.actor FROM boards b JOIN changes c ON c.id = b.change "
    "WHERE b.address_key = ?1 AND b.name_key = ?2 AND c.kind IN ('add', 'import') "
    "ORDER BY c.id DESC LIMIT 1";

// Field i goes to parameter first + i, so with first at 2 the ten fields fill ?2 to ?11.
void bindBoard(Statement& statement, int first, const BoardRecord& board) {
  for (int i = 0; i < FIELD_COUNT; ++i) {
    statement.bindBytes(first + i, board.fields[static_cast<size_t>(i)]);
  }
}

// The counterpart of bindBoard: the query must list the ten field columns together and in file
// order, starting at column first.
BoardRecord readBoard(const Statement& statement, int first) {
  BoardRecord board;
  for (int i = 0; i < FIELD_COUNT; ++i)
    board.fields[static_cast<size_t>(i)] = statement.bytes(first + i);
  return board;
}

// Sets parameters 1 and 2, so a statement handed to it must use ?1 for the address key and ?2 for
// the name key. It goes through boardKeyOf as insertBoard does, which is what lets checks and
// stored boards match.
void bindKey(Statement& statement, const BoardRecord& board) {
  BoardKey key = boardKeyOf(board);
  statement.bindBytes(1, key.address).bindBytes(2, key.name);
}

}  // namespace

// One board of a change as it is inserted.
struct BoardRow {
  // Borrowed, like around: the boards pointed to must outlive the call that inserts the row.
  const BoardRecord* board = nullptr;
  // The ID of the row this one brings back or, in an edit, replaces; empty for the other kinds of
  // change.
  std::optional<int64_t> restores = {};
  // This and failedChecks are filled for a prune; elsewhere they are stored as NULL.
  std::optional<int64_t> lastAnswer = {};
  std::optional<int64_t> failedChecks = {};
  const BoardNeighbours* around = nullptr;  // a delete or a prune: where it stood
};

namespace {

// Inserts one board of a change with the prepared INSERT_BOARD; returns its ID.
int64_t insertBoard(Statement& insert, int64_t change, const BoardRow& row) {
  // One prepared statement serves row after row. Each of the 21 parameters is bound again below,
  // empty ones as NULL, so nothing of the previous row carries over.
  insert.reset();
  insert.bind(1, change);
  bindBoard(insert, BOARD_FIRST_FIELD, *row.board);
  BoardKey key = boardKeyOf(*row.board);
  insert.bindBytes(12, key.address).bindBytes(13, key.name);
  insert.bind(14, row.restores).bind(15, row.lastAnswer).bind(16, row.failedChecks);
  // Tells a place that was not recorded from one recorded with no neighbour on either side. Both
  // leave the four keys below NULL, and removedBoard gives a place just when this is 1.
  insert.bind(17, int64_t{row.around != nullptr ? 1 : 0});
  std::optional<BoardKey> before, after;
  if (row.around != nullptr && row.around->before) before = boardKeyOf(*row.around->before);
  if (row.around != nullptr && row.around->after) after = boardKeyOf(*row.around->after);
  insert.bindOptionalBytes(18, before ? std::optional(before->address) : std::nullopt);
  insert.bindOptionalBytes(19, before ? std::optional(before->name) : std::nullopt);
  insert.bindOptionalBytes(20, after ? std::optional(after->address) : std::nullopt);
  insert.bindOptionalBytes(21, after ? std::optional(after->name) : std::nullopt);
  insert.run();
  return insert.lastInsertId();
}

// SQLite's extended codes keep the primary code in the low byte, hence the mask:
// SQLITE_BUSY_SNAPSHOT is 517, or 2 * 256 + 5, and 517 & 0xff is 5, SQLITE_BUSY. The kind chosen
// here has consequences: the door keeps its connection on Busy and drops it on the others.
HistoryFailure failureOf(const SqlFailure& failure) {
  // A write the file system refused for want of space, or beyond the size this process may
  // write, is reported as an I/O error.
  int error = failure.systemErrno;
  bool noSpace = error == ENOSPC || error == EDQUOT || error == EFBIG;
  // Has to come before the switch, where an I/O error falls to the default and would be reported
  // as Failed, without the cause.
  if ((failure.code & 0xff) == SQLITE_IOERR && noSpace) return HistoryFailure::Full;
  switch (failure.code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return HistoryFailure::Busy;
    case SQLITE_FULL:
      return HistoryFailure::Full;
    case SQLITE_READONLY:
      return HistoryFailure::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return HistoryFailure::Unavailable;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return HistoryFailure::Damaged;
    default:
      return HistoryFailure::Failed;
  }
}

// What a sysop can do about it.
std::string_view adviceFor(HistoryFailure failure) {
  // Each text begins with its own "; " because errorAt appends it straight to the message; kinds
  // without advice give an empty text.
  switch (failure) {
    case HistoryFailure::Damaged:
      return "; the list is not affected: move the file aside and razized starts a new history "
             "(sqlite3's .recover may save what it holds)";
    case HistoryFailure::TooNew:
      return "; use that razized, or move the file aside to start a new history";
    case HistoryFailure::Unavailable:
    case HistoryFailure::ReadOnly:
      return "; check who may write the file and its directory";
    case HistoryFailure::Full:
    case HistoryFailure::Busy:
    case HistoryFailure::Refused:
    case HistoryFailure::Failed:
      break;
  }
  return "";
}

HistoryError errorAt(const std::string& path, HistoryFailure failure, const std::string& what) {
  return HistoryError{failure, path + ": " + what + std::string(adviceFor(failure))};
}

// Builds the message from the inside out: SQLite's words, then the system's reason, then the note
// on waiting; the other errorAt puts the path in front and the advice at the end.
HistoryError errorAt(const std::string& path, const SqlFailure& failure) {
  HistoryFailure kind = failureOf(failure);
  std::string what = failure.message;
  // The system's reason, for the failures a system call causes.
  int primary = failure.code & 0xff;
  if (failure.systemErrno != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)) {
    what += std::string(" (") + std::strerror(failure.systemErrno) + ")";
  } else if (primary == SQLITE_IOERR) {
    // An I/O error that came without an errno: there is no system text to quote, so the likely
    // causes are named instead.
    what += " (the disk may be full or failing)";
  }
  if (kind == HistoryFailure::Busy) what += " (another process held it for too long)";
  return errorAt(path, kind, what);
}

// Runs work, turning whatever it throws into an error about path.
template <class T, class Work>
HistoryResult<T> caught(const std::string& path, Work work) {
  // The path is held by reference on purpose. History::open and openForReading start with a plain
  // joined path and replace it inside work, so a failure after that names the file really used,
  // and one before it still has a path to show.
  try {
    HistoryResult<T> result;
    result.value = work();
    return result;
  } catch (const SqlFailure& failure) {
    return HistoryResult<T>::failed(errorAt(path, failure));
  } catch (const HistoryError& error) {
    // Refusals are about what was asked, not about the file: they stand as they are.
    if (error.failure == HistoryFailure::Refused) return HistoryResult<T>::failed(error);
    // The thrower gives just the bare reason, such as "holds a change of unknown kind"; path and
    // advice are put around it here.
    return HistoryResult<T>::failed(errorAt(path, error.failure, error.message));
  } catch (const std::exception& e) {
    return HistoryResult<T>::failed(errorAt(path, HistoryFailure::Failed, e.what()));
  }
}

// startOperation is called here because opening does not go through guarded, which calls it for
// the operations that follow. The budget is set first so that it applies to the statements run
// while opening.
std::unique_ptr<Database> openConnection(const std::string& path, bool readOnly,
                                         std::chrono::milliseconds wait) {
  auto db = std::make_unique<Database>(path, readOnly);
  db->setWaitBudget(wait);
  db->startOperation();
  return db;
}

// Throws when the directory cannot be found, so it is called inside caught.
std::string pathBeside(const std::string& dataDir) {
  std::string path, error;
  if (!historyPathFor(dataDir, path, error)) {
    throw HistoryError{HistoryFailure::Unavailable, "cannot find the list's directory: " + error};
  }
  return path;
}

// A read that failed for want of the files beside the history, when the history holds every
// change by itself: no WAL beside it, or an empty one (which a failed open may leave).
bool readableWithoutItsWal(const std::string& path, const SqlFailure& failure) {
  // Damage, Busy and a plain Failed that is not an I/O error are turned away first: reading the
  // file alone would not cure them.
  HistoryFailure kind = failureOf(failure);
  bool forWantOfFiles = kind == HistoryFailure::Full || kind == HistoryFailure::ReadOnly ||
                        kind == HistoryFailure::Unavailable ||
                        (failure.code & 0xff) == SQLITE_IOERR;
  if (!forWantOfFiles) return false;
  struct stat wal {};
  // A WAL with bytes in it may hold changes the main file lacks, and reading the file alone would
  // silently miss them. If stat fails for a reason other than ENOENT, nothing is known about the
  // WAL, so the answer is no.
  return ::stat((path + "-wal").c_str(), &wal) != 0 ? errno == ENOENT : wal.st_size == 0;
}

// Cuts at the last slash: "/data/h.db" gives the directory "/data", to which the list's file name
// is joined. A path without a slash gives an empty directory.
std::string listPathBeside(const std::string& historyPath) {
  auto slash = historyPath.rfind('/');
  return joinPath(slash == std::string::npos ? "" : historyPath.substr(0, slash), LIST_FILE_NAME);
}

}  // namespace

// Tries the user database, then the login name, then a fixed word, so that a change is recorded
// under some name even where no account entry exists. The node is 0 in each case.
Actor sysopActor() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // Asks for the real user, not the effective one. An entry too long for the buffer makes the call
  // fail, which leads to getlogin below.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return Actor{0, found->pw_name};
  }
  if (const char* name = getlogin(); name != nullptr && name[0] != '\0') return Actor{0, name};
  return Actor{0, "sysop"};
}

std::string_view changeKindName(ChangeKind kind) {
  for (const KindName& entry : KIND_NAMES) {
    if (entry.kind == kind) return entry.name;
  }
  // Reached by a kind missing from KIND_NAMES. Stored in the history, "?" would make kindNamed
  // report damage on reading, so a new kind needs its table entry before it is recorded.
  return "?";
}

History::History(std::string path, std::unique_ptr<Database> db)
    : path_(std::move(path)), db_(std::move(db)) {}

History::~History() = default;

// The order of steps matters: the file is found and created, opened, checked for being writable
// and usable, and only then altered by the journal mode and the schema. A throw at any step
// becomes the result's error, and the connection is closed on the way out.
HistoryResult<std::unique_ptr<History>> History::open(const std::string& dataDir, HistoryUse use) {
  std::string path = joinPath(dataDir, HISTORY_FILE_NAME);
  return caught<std::unique_ptr<History>>(path, [&] {
    path = pathBeside(dataDir);
    std::string error;
    if (!createHistoryFile(path, listPathBeside(path), error)) {
      throw HistoryError{HistoryFailure::Unavailable, error};
    }
    auto db = openConnection(path, false, use == HistoryUse::Door ? DOOR_WAIT : COMMAND_WAIT);
    // SQLite may open a file it cannot write as read-only without reporting an error, so it has to
    // be asked. Otherwise the refusal would come later, from the first statement that writes.
    if (sqlite3_db_readonly(db->handle(), "main") == 1) {
      throw HistoryError{HistoryFailure::ReadOnly, "this user may read it but not write it"};
    }
    // Comes before the journal mode is set, since that can write to the file: a history refused
    // here is left as it was found.
    refuseUnusable(*db);
    // Readers and one writer at a time, none waiting for the others' reads; every commit on
    // disk before the call returns, as the list's own changes are.
    db->runWaiting("PRAGMA journal_mode = WAL");
    // Both settings belong to the connection, not to the file, so they are made at each opening;
    // SQLite ignores a change of foreign_keys inside a transaction, so it is set before the schema
    // work.
    db->run("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
    prepareSchema(*db);
    shareTheWalFiles(path, listPathBeside(path));
    return std::unique_ptr<History>(new History(path, std::move(db)));
  });
}

HistoryResult<std::unique_ptr<History>> History::openForReading(const std::string& dataDir,
                                                                HistoryUse use) {
  // A history that does not exist yet is not an error: the result then has no error and a null
  // value, so callers must test the pointer too.
  std::string path = joinPath(dataDir, HISTORY_FILE_NAME);
  auto opened = caught<std::unique_ptr<History>>(path, [&]() -> std::unique_ptr<History> {
    path = pathBeside(dataDir);
    struct stat st {};
    // Other stat errors are let through: the opening below meets the same obstacle and reports it.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return nullptr;
    std::unique_ptr<Database> db;
    try {
      // Open as a writer would, though nothing is written: the last connection to close then
      // takes the WAL's files away again. SQLite falls back to reading only where it must.
      db = openConnection(path, false, use == HistoryUse::Door ? DOOR_WAIT : COMMAND_WAIT);
      if (!checkSchemaForReading(*db)) return nullptr;
      shareTheWalFiles(path, listPathBeside(path));
    } catch (const SqlFailure& failure) {
      // SQLite could not make the files a read in WAL mode needs beside it (a full disk, a
      // directory this user may not write). With no changes waiting in a WAL, the file alone
      // is the whole history: it is read as it is, making nothing.
      if (!readableWithoutItsWal(path, failure)) throw;
      // The failure may have come from the schema check, with the first connection still open; it
      // is closed before the file is opened a second time.
      db.reset();
      db = Database::immutable(path);
      if (!checkSchemaForReading(*db)) return nullptr;
    }
    return std::unique_ptr<History>(new History(path, std::move(db)));
  });
  // Still read-only after the fallback was tried or ruled out. The usual advice about permissions
  // does not explain why a readable file cannot be read, so the reason is added.
  if (opened.error && opened.error->failure == HistoryFailure::ReadOnly) {
    opened.error->message +=
        " (SQLite reads a history in WAL mode only with a razized.db-shm beside it, or alone "
        "when no changes wait in its razized.db-wal: a user who may not write the directory "
        "cannot read it while another process is writing to it)";
  }
  return opened;
}

template <class T, class Work>
HistoryResult<T> History::guarded(Work work) {
  // Starts the operation anew, so that the time an earlier call spent waiting is not charged to
  // this one.
  db_->startOperation();
  return caught<T>(path_, work);
}

RecordedChange History::insertChange(ChangeKind kind, const Actor& actor, int64_t at,
                                     std::string_view source) {
  // Runs inside the caller's transaction, so that a change and its boards are stored together. The
  // new ID is taken before any board is inserted, because each insert replaces the last ID; the
  // list of board IDs is left for the caller to fill.
  Statement statement = db_->prepare(INSERT_CHANGE);
  statement.bindText(1, changeKindName(kind)).bind(2, at).bind(3, int64_t{actor.node});
  statement.bindBytes(4, actor.name).bindBytes(5, source);
  statement.run();
  return RecordedChange{db_->lastInsertId(), {}};
}

HistoryResult<RecordedChange> History::recordBoards(ChangeKind kind, const Actor& actor, int64_t at,
                                                    std::string_view source,
                                                    const std::vector<BoardRow>& rows) {
  // The IDs come back in the order of the rows. An empty list of rows still records the change
  // itself, as for an import that added nothing. A throw on any row skips the commit.
  return guarded<RecordedChange>([&] {
    Transaction transaction(*db_);
    RecordedChange recorded = insertChange(kind, actor, at, source);
    Statement insert = db_->prepare(INSERT_BOARD);
    for (const BoardRow& row : rows)
      recorded.boards.push_back(insertBoard(insert, recorded.change, row));
    transaction.commit();
    return recorded;
  });
}

HistoryResult<RecordedChange> History::recordAdd(const Actor& actor, int64_t at,
                                                 const BoardRecord& board) {
  // Without neighbours in the row, place_known is stored as 0.
  return recordBoards(ChangeKind::Added, actor, at, "", {BoardRow{&board}});
}

HistoryResult<RecordedChange> History::recordDelete(const Actor& actor, int64_t at,
                                                    const BoardRecord& board,
                                                    const BoardNeighbours& around) {
  // The empty braces pass over restores, lastAnswer and failedChecks, which a delete does not
  // have.
  return recordBoards(ChangeKind::Deleted, actor, at, "", {BoardRow{&board, {}, {}, {}, &around}});
}

HistoryResult<RecordedChange> History::recordImport(const Actor& actor, int64_t at,
                                                    std::string_view source,
                                                    const std::vector<BoardRecord>& boards) {
  // The rows point into boards instead of copying the records, which holds because recordBoards is
  // done with them before this returns.
  std::vector<BoardRow> rows;
  for (const BoardRecord& board : boards) rows.push_back(BoardRow{&board});
  return recordBoards(ChangeKind::Imported, actor, at, source, rows);
}

HistoryResult<RecordedChange> History::recordEdit(const Actor& actor, int64_t at,
                                                  std::string_view source,
                                                  const std::vector<EditedBoard>& boards) {
  // Does not use recordBoards, because the second row of each pair needs the ID the first was
  // given. If the old lines get ID 40, the new ones get 41 with restores 40, and 40 is the ID
  // returned, the one recordRestore accepts.
  return guarded<RecordedChange>([&] {
    Transaction transaction(*db_);
    RecordedChange recorded = insertChange(ChangeKind::Edited, actor, at, source);
    Statement insert = db_->prepare(INSERT_BOARD);
    for (const EditedBoard& edited : boards) {
      int64_t before = insertBoard(insert, recorded.change, BoardRow{&edited.before});
      insertBoard(insert, recorded.change, BoardRow{&edited.after, before});
      recorded.boards.push_back(before);
    }
    transaction.commit();
    return recorded;
  });
}

HistoryResult<RecordedChange> History::recordPrune(const Actor& actor, int64_t at,
                                                   const std::vector<PrunedBoard>& boards) {
  std::vector<BoardRow> rows;
  // Must loop by reference: the rows keep pointers to the board and its neighbours, which would
  // dangle if each turn worked on a copy.
  for (const PrunedBoard& pruned : boards) {
    rows.push_back(BoardRow{
        &pruned.board, {}, pruned.lastAnswer, int64_t{pruned.failedChecks}, &pruned.around});
  }
  return recordBoards(ChangeKind::Pruned, actor, at, "", rows);
}

HistoryResult<RecordedChange> History::recordRestore(const Actor& actor, int64_t at,
                                                     const std::vector<int64_t>& ids) {
  // All the IDs are restored or none: the first loop over the table checks and reads them, the
  // second writes, and a refusal in either leaves before the commit.
  return guarded<RecordedChange>([&] {
    auto refuse = [](int64_t id, const char* why) {
      return HistoryError{HistoryFailure::Refused, "ID " + std::to_string(id) + " " + why};
    };
    // A repeated ID would pass the check below twice, since neither turn has marked it yet, and
    // would fail only at the marking with a misleading "was restored already".
    std::set<int64_t> seen;
    for (int64_t id : ids) {
      if (!seen.insert(id).second) throw refuse(id, "is given twice");
    }
    Transaction transaction(*db_);
    std::vector<BoardRecord> boards;
    Statement removed = db_->prepare(SELECT_REMOVED);
    for (int64_t id : ids) {
      removed.reset();
      removed.bind(1, id);
      // No row comes for an unknown ID, for a board that was added, imported or restored, or for
      // the new lines of an edit.
      if (!removed.step()) throw refuse(id, "names no deleted or pruned board");
      if (removed.optionalInteger(5)) throw refuse(id, "was restored already");
      boards.push_back(readBoard(removed, REMOVED_FIRST_FIELD));
    }
    RecordedChange recorded = insertChange(ChangeKind::Restored, actor, at, "");
    Statement insert = db_->prepare(INSERT_BOARD);
    Statement mark = db_->prepare(MARK_RESTORED);
    for (size_t i = 0; i < ids.size(); ++i) {
      // The link is kept in both directions, but not alike: the new row's restores holds the old
      // board's ID, while the old row's restored_by holds the ID of the change, from which the
      // queries take the time of the restore.
      recorded.boards.push_back(insertBoard(insert, recorded.change, BoardRow{&boards[i], ids[i]}));
      mark.reset();
      mark.bind(1, recorded.change).bind(2, ids[i]).run();
      // The update skips a row that already has a restored_by, so a count of 0 means it was marked
      // after all, and the whole restore is refused.
      if (db_->changes() != 1) throw refuse(ids[i], "was restored already");
    }
    transaction.commit();
    return recorded;
  });
}

// An ID that names no removed board gives an empty value, not an error; recordRestore refuses the
// same ID.
HistoryResult<std::optional<RemovedBoard>> History::removedBoard(int64_t id) {
  return guarded<std::optional<RemovedBoard>>([&]() -> std::optional<RemovedBoard> {
    Statement statement = db_->prepare(SELECT_REMOVED);
    statement.bind(1, id);
    if (!statement.step()) return std::nullopt;
    RemovedBoard board;
    board.id = statement.integer(0);
    board.kind = kindNamed(statement.bytes(1));
    board.at = statement.integer(2);
    board.actor = Actor{static_cast<int>(statement.integer(3)), statement.bytes(4)};
    board.restoredBy = statement.optionalInteger(5);
    board.restoredAt = statement.optionalInteger(6);
    board.board = readBoard(statement, REMOVED_FIRST_FIELD);
    // Uses a second statement because the first still stands on its row and is read again below
    // for the place.
    if (board.kind == ChangeKind::Edited) {
      Statement after = db_->prepare(SELECT_EDITED_TO);
      after.bind(1, id);
      if (after.step()) board.editedTo = readBoard(after, 0);
    }
    // A board at the top of the list has a place with just an after, one at the bottom just a
    // before. The name key is read without a test because insertBoard stores both halves of a
    // neighbour's key or neither.
    if (statement.integer(REMOVED_PLACE) == 1) {
      BoardPlace place;
      if (std::optional<std::string> address = statement.optionalBytes(REMOVED_PLACE + 1)) {
        place.before = BoardKey{*address, statement.bytes(REMOVED_PLACE + 2)};
      }
      if (std::optional<std::string> address = statement.optionalBytes(REMOVED_PLACE + 3)) {
        place.after = BoardKey{*address, statement.bytes(REMOVED_PLACE + 4)};
      }
      board.place = place;
    }
    return board;
  });
}

namespace {

// The changes a SELECT_CHANGES or SELECT_CHANGE statement gives, a row per board.
std::vector<Change> readChanges(Statement& statement) {
  // Groups by comparing with the last change only, so rows of one change must come one after
  // another, as both queries order them. Change 9 with boards 20 and 21 arrives as two rows and
  // becomes one Change with two boards.
  std::vector<Change> changes;
  while (statement.step()) {
    int64_t id = statement.integer(0);
    if (changes.empty() || changes.back().id != id) {
      Change change;
      change.id = id;
      change.kind = kindNamed(statement.bytes(1));
      change.at = statement.integer(2);
      change.actor = Actor{static_cast<int>(statement.integer(3)), statement.bytes(4)};
      change.source = statement.bytes(5);
      changes.push_back(std::move(change));
    }
    std::optional<int64_t> board = statement.optionalInteger(6);
    if (!board) continue;  // a change without boards: an import that added none
    ChangedBoard changed;
    changed.id = *board;
    changed.restores = statement.optionalInteger(7);
    changed.restoredBy = statement.optionalInteger(8);
    changed.restoredAt = statement.optionalInteger(9);
    changed.lastAnswer = statement.optionalInteger(10);
    // NULL, as stored for changes other than a prune, becomes 0; lastAnswer above stays empty
    // instead.
    changed.failedChecks = static_cast<int>(statement.optionalInteger(11).value_or(0));
    changed.board = readBoard(statement, CHANGES_FIRST_FIELD);
    changes.back().boards.push_back(std::move(changed));
  }
  return changes;
}

}  // namespace

HistoryResult<std::vector<Change>> History::changes(size_t limit) {
  return guarded<std::vector<Change>>([&] {
    Statement statement = db_->prepare(SELECT_CHANGES);
    // A limit of 0 means no limit, which SQLite writes as a negative LIMIT. It counts changes, not
    // rows: the limit sits in the inner query, so with 2 an import of 50 boards still comes whole.
    statement.bind(1, limit == 0 ? int64_t{-1} : static_cast<int64_t>(limit));
    return readChanges(statement);
  });
}

HistoryResult<std::optional<Change>> History::change(int64_t id) {
  return guarded<std::optional<Change>>([&] {
    Statement statement = db_->prepare(SELECT_CHANGE);
    statement.bind(1, id);
    std::vector<Change> changes = readChanges(statement);
    // The ID picks out one change, so there is at most one to hand back; an unknown ID gives an
    // empty value without an error.
    return changes.empty() ? std::optional<Change>() : std::optional<Change>(std::move(changes[0]));
  });
}

// The checks are stored in one transaction, all or none. They hang on the board's key, not on the
// ID of a board row, so they can be found again after a delete and a restore. The true returned
// says nothing beyond the lack of an error.
HistoryResult<bool> History::recordChecks(const std::vector<CheckRecord>& checks) {
  return guarded<bool>([&] {
    Transaction transaction(*db_);
    Statement statement = db_->prepare(INSERT_CHECK);
    for (const CheckRecord& check : checks) {
      statement.reset();
      bindKey(statement, check.board);
      statement.bind(3, check.at).bind(4, static_cast<int64_t>(check.verdict));
      statement.bindText(5, check.outcome).bindText(6, check.connectedTo);
      statement.bind(7, check.connectMicros).bindText(8, check.firstLine).bindText(9, check.detail);
      // Checks of an outage are stored all the same; SELECT_CHECK_SUMMARY is what leaves them out.
      statement.bind(10, int64_t{check.outage ? 1 : 0});
      statement.run();
    }
    transaction.commit();
    return true;
  });
}

HistoryResult<std::vector<CheckSummary>> History::checkSummaries(
    const std::vector<BoardRecord>& boards) {
  // One summary per board, in the order given, so that callers can pair the two lists by index.
  return guarded<std::vector<CheckSummary>>([&] {
    std::vector<CheckSummary> summaries;
    Statement statement = db_->prepare(SELECT_CHECK_SUMMARY);
    for (const BoardRecord& board : boards) {
      statement.reset();
      bindKey(statement, board);
      CheckSummary summary;
      // The query yields one row even for a board without checks: counts of 0 and empty times. An
      // answer at 100, failures at 200 and 300 and an unchecked turn at 400 give 3 checks, 1 not
      // checked, last answer 100, and 2 failures since, the first at 200 and the last at 300.
      if (statement.step()) {
        summary.checks = static_cast<int>(statement.integer(0));
        summary.notChecked = static_cast<int>(statement.integer(1));
        summary.lastAnswer = statement.optionalInteger(2);
        summary.failuresSinceAnswer = static_cast<int>(statement.integer(3));
        summary.firstFailure = statement.optionalInteger(4);
        summary.lastFailure = statement.optionalInteger(5);
      }
      summaries.push_back(summary);
    }
    return summaries;
  });
}

HistoryResult<std::vector<std::optional<Addition>>> History::additions(
    const std::vector<BoardRecord>& boards) {
  // A board added, deleted and added again gives its latest add, since the query takes the highest
  // change ID.
  return guarded<std::vector<std::optional<Addition>>>([&] {
    std::vector<std::optional<Addition>> additions;
    Statement statement = db_->prepare(SELECT_ADDITION);
    for (const BoardRecord& board : boards) {
      statement.reset();
      bindKey(statement, board);
      if (!statement.step()) {
        // Keeps the place of a board whose addition is not in the history, so that the results
        // still line up with boards.
        additions.emplace_back();
        continue;
      }
      additions.push_back(
          Addition{statement.integer(0), kindNamed(statement.bytes(1)),
                   Actor{static_cast<int>(statement.integer(2)), statement.bytes(3)}});
    }
    return additions;
  });
}

}  // namespace razized
