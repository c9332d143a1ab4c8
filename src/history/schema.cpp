// The schema of razized.db, one migration per version, applied in order under the write lock.
#include "history/schema.h"

#include <string>

#include "history/history_error.h"

namespace razized {

namespace {

struct Migration {
  int version;      // PRAGMA user_version once it has run
  const char* sql;  // constant text, run as it stands: it sets user_version itself
};

// Times are seconds since 1970 (UTC). Board text is kept as BLOBs, the bytes of the list file
// (code page 437) exactly, so that a board put back is the board that was taken out.
// Each migration ends by setting user_version to its own number; a new one is appended, and
// no migration that has shipped is ever changed.
constexpr Migration MIGRATIONS[] = {
    {1, R"sql(
-- One row per change to the list: an add or a delete in the door, an import, a restore, a prune.
CREATE TABLE changes (
  id     INTEGER PRIMARY KEY,
  kind   TEXT NOT NULL CHECK (kind IN ('add', 'delete', 'import', 'restore', 'prune')),
  at     INTEGER NOT NULL,
  node   INTEGER NOT NULL,            -- the door's node; 0 for a sysop's command
  actor  BLOB NOT NULL,               -- the caller's name from the drop file, or the sysop's
  source BLOB NOT NULL DEFAULT x''    -- an import: the file it read
);

-- Every board a change added, removed or put back, all ten lines whole. The id of a deleted
-- or pruned board is the ID a sysop restores it by.
CREATE TABLE boards (
  id            INTEGER PRIMARY KEY,
  change        INTEGER NOT NULL REFERENCES changes (id),
  name          BLOB NOT NULL,
  nodes         BLOB NOT NULL,
  address       BLOB NOT NULL,
  speed         BLOB NOT NULL,
  software      BLOB NOT NULL,
  sysop         BLOB NOT NULL,
  location      BLOB NOT NULL,
  hours         BLOB NOT NULL,
  note1         BLOB NOT NULL,
  note2         BLOB NOT NULL,
  address_key   BLOB NOT NULL,        -- the board's key: normalised address and name
  name_key      BLOB NOT NULL,
  restores      INTEGER REFERENCES boards (id),    -- a restore: the board it put back
  restored_by   INTEGER REFERENCES changes (id),   -- a delete or prune: the restore that undid it
  last_answer   INTEGER,                           -- a prune: when it last answered, or NULL
  failed_checks INTEGER                            -- a prune: its failed checks since then
);
CREATE INDEX boards_by_change ON boards (change);
CREATE INDEX boards_by_key ON boards (address_key, name_key);

-- One row per check of a board, under the board's key.
CREATE TABLE checks (
  id             INTEGER PRIMARY KEY,
  address_key    BLOB NOT NULL,
  name_key       BLOB NOT NULL,
  at             INTEGER NOT NULL,
  verdict        INTEGER NOT NULL CHECK (verdict IN (0, 1, 2)),  -- answered, failed, not checked
  outcome        TEXT NOT NULL,             -- how the check ended, as the check names it
  connected_to   TEXT NOT NULL DEFAULT '',  -- the numeric address connected to
  connect_micros INTEGER,                   -- how long the connect took
  first_line     TEXT NOT NULL DEFAULT '',  -- the board's first line of text, UTF-8
  detail         TEXT NOT NULL DEFAULT ''   -- why it was not checked, or what failed
);
CREATE INDEX checks_by_key ON checks (address_key, name_key, at);

PRAGMA application_id = 1382120058;
PRAGMA user_version = 1;
)sql"},
    {2, R"sql(
-- 1: a failure in a run in which every board checked failed, the machine's own outage more
-- likely than every board's; kept, but counted toward no board's state.
ALTER TABLE checks ADD COLUMN outage INTEGER NOT NULL DEFAULT 0 CHECK (outage IN (0, 1));
PRAGMA user_version = 2;
)sql"},
    {3, R"sql(
-- The sysop's edits of boards in place: changes of kind 'edit', whose boards come in pairs, the
-- lines before (restores NULL, the ID that undoes the edit) and the lines after (restores: the
-- ID of the lines before). SQLite changes no CHECK in place: the table is copied out and made
-- anew with its rows, ids and all; the boards' references to it hold again once they are back.
PRAGMA defer_foreign_keys = ON;
CREATE TABLE changes_before_edits AS SELECT * FROM changes;
DROP TABLE changes;
CREATE TABLE changes (
  id     INTEGER PRIMARY KEY,
  kind   TEXT NOT NULL CHECK (kind IN ('add', 'delete', 'import', 'restore', 'prune', 'edit')),
  at     INTEGER NOT NULL,
  node   INTEGER NOT NULL,            -- the door's node; 0 for a sysop's command
  actor  BLOB NOT NULL,               -- the caller's name from the drop file, or the sysop's
  source BLOB NOT NULL DEFAULT x''    -- an import: the file it read
);
INSERT INTO changes (id, kind, at, node, actor, source)
  SELECT id, kind, at, node, actor, source FROM changes_before_edits;
DROP TABLE changes_before_edits;
PRAGMA user_version = 3;
)sql"},
    {4, R"sql(
-- Where a deleted or pruned board stood: the keys of the boards just before and after it (NULL
-- at either end of the list), so that a restore can put it back there. place_known is 0 for
-- boards removed before this was kept, and for every other kind of change.
ALTER TABLE boards ADD COLUMN place_known INTEGER NOT NULL DEFAULT 0 CHECK (place_known IN (0, 1));
ALTER TABLE boards ADD COLUMN before_address_key BLOB;
ALTER TABLE boards ADD COLUMN before_name_key BLOB;
ALTER TABLE boards ADD COLUMN after_address_key BLOB;
ALTER TABLE boards ADD COLUMN after_name_key BLOB;
PRAGMA user_version = 4;
)sql"},
};

static_assert(HISTORY_APPLICATION_ID == 1382120058, "the first migration writes this id");

constexpr bool migrationsInOrder() {
  int expected = 1;
  for (const Migration& migration : MIGRATIONS) {
    if (migration.version != expected++) return false;
  }
  return true;
}
static_assert(migrationsInOrder(), "migrations are numbered 1, 2, ... in order");

struct SchemaState {
  int64_t application = 0;
  int64_t version = 0;
  int64_t objects = 0;  // tables, indexes and the like in the file
};

// Read in one statement, so in one read transaction: three reads could straddle another
// process's creation of the schema and see a file that is neither new nor a history.
SchemaState schemaState(Database& db) {
  Statement statement = db.prepare(
      "SELECT (SELECT application_id FROM pragma_application_id), "
      "(SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
  SchemaState state;
  if (statement.step()) {
    state.application = statement.integer(0);
    state.version = statement.integer(1);
    state.objects = statement.integer(2);
  }
  return state;
}

bool isNewFile(const SchemaState& state) {
  return state.application == 0 && state.version == 0 && state.objects == 0;
}

// Refuses what this version cannot use.
void checkOwnership(const SchemaState& state) {
  if (isNewFile(state)) return;
  if (state.application != HISTORY_APPLICATION_ID) {
    throw HistoryError{HistoryFailure::Damaged,
                       "is an SQLite database of another program, not razized's history"};
  }
  if (state.version > historySchemaVersion()) {
    throw HistoryError{HistoryFailure::TooNew, "was written by a newer razized (schema " +
                                                   std::to_string(state.version) +
                                                   "; this version knows up to " +
                                                   std::to_string(historySchemaVersion()) + ")"};
  }
}

}  // namespace

void refuseUnusable(Database& db) {
  checkOwnership(schemaState(db));
}

int historySchemaVersion() {
  return static_cast<int>(std::size(MIGRATIONS));
}

void prepareSchema(Database& db) {
  SchemaState state = schemaState(db);
  checkOwnership(state);
  if (state.version == historySchemaVersion()) return;
  Transaction transaction(db);
  // Another process may have brought it up to date while this one waited for the lock.
  state = schemaState(db);
  checkOwnership(state);
  for (const Migration& migration : MIGRATIONS) {
    if (migration.version > state.version) db.run(migration.sql);
  }
  transaction.commit();
}

bool checkSchemaForReading(Database& db) {
  SchemaState state = schemaState(db);
  checkOwnership(state);
  if (isNewFile(state)) return false;
  if (state.version < historySchemaVersion()) {
    throw HistoryError{HistoryFailure::ReadOnly,
                       "has the older schema " + std::to_string(state.version) +
                           ", which a command that writes the history brings up to date"};
  }
  return true;
}

}  // namespace razized
