// Where razized.db is, beside the list, and how a new one is created.
#pragma once

#include <string>

namespace razized {

inline constexpr const char* HISTORY_FILE_NAME = "razized.db";

// razized.db in the directory of dataDir's RAZIZED.DAT, or of the file a link there leads to, so
// that data directories sharing one list share its history. False, with error set, when the
// list is a link that leads nowhere.
bool historyPathFor(const std::string& dataDir, std::string& path, std::string& error);

// Creates an empty razized.db at path unless it exists. It names callers, so like the log it is
// read and written by its owner and read by its group (mode 0640, less the umask), and written
// by the group too when listPath, the list beside it, is: nodes that share a list through its
// group share its history. It gets the list's group, and its owner too when this process runs
// as root, so that a sysop's command run as root does not lock the nodes out. False, with error
// set, when it cannot be created.
bool createHistoryFile(const std::string& path, const std::string& listPath, std::string& error);

}  // namespace razized
