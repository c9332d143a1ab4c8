// Where razized.db is, beside the list, and how a new one is created.
#pragma once

#include <string>

#include "boards/list_change.h"

namespace razized {

// razized.db in the directory of dataDir's RAZIZED.DAT, or of the file a link there leads to, so
// that data directories sharing one list share its history. False, with error set, when the
// list is a link that leads nowhere.
bool historyPathFor(const std::string& dataDir, std::string& path, std::string& error);

// Creates an empty razized.db at path unless it exists, and gives it (new or not) the access of
// razized's files beside the list at listPath (see shareLikeTheList): read and written by its
// owner, read by its group, written by the group too when the list is, whatever the umask; the
// list's group, and its owner too when this process runs as root. False, with error set, when
// it cannot be created.
bool createHistoryFile(const std::string& path, const std::string& listPath, std::string& error);

// Gives razized.db-wal and razized.db-shm beside the history at path the same access, once
// SQLite has made them: SQLite gives them the database's mode, but its group only when run as
// root.
void shareTheWalFiles(const std::string& path, const std::string& listPath);

}  // namespace razized
