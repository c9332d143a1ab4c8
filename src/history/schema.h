// The history database's tables, its version, and the steps that bring an older file up to it.
#pragma once

#include <cstdint>

#include "history/sqlite_db.h"

namespace razized {

// PRAGMA application_id of razized.db ("Razz"): tells it from any other SQLite file.
inline constexpr int64_t HISTORY_APPLICATION_ID = 0x52617A7A;

// PRAGMA user_version that this program writes and reads: the number of the last migration.
int historySchemaVersion();

// Refuses, before anything is written to it, a file that is another program's database or that
// a newer razized wrote: throws HistoryError.
void refuseUnusable(Database& db);

// Brings the database open for writing up to this version's schema, under the write lock, so
// that processes opening one new file at once agree. Throws HistoryError for a file that is
// another program's database or that a newer razized wrote, SqlFailure for what SQLite refuses.
void prepareSchema(Database& db);

// For a database open for reading only: false when it holds no history yet (a new, empty
// file), true when it holds this version's schema; throws HistoryError otherwise.
bool checkSchemaForReading(Database& db);

}  // namespace razized
