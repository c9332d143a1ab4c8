// Whose a board is, for the sysop's --delete own: the caller who added it in the door, as the
// list's history says; every other board is the sysop's.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

namespace razized {

class History;

// Reads the history beside the list of one directory, opened for reading when first needed.
class BoardOwners {
 public:
  explicit BoardOwners(std::string directory);
  ~BoardOwners();
  BoardOwners(const BoardOwners&) = delete;
  BoardOwners& operator=(const BoardOwners&) = delete;

  // True when the history's last addition of this board was a caller's add in the door under
  // callerName (matched without case). A board imported, or older than the history, is the
  // sysop's; a caller without a name owns nothing. False, with error set, when the history
  // cannot be read.
  bool addedBy(const HostBoardFields& board, const std::string& callerName, std::string& error);

 private:
  std::string directory_;
  std::unique_ptr<History> history_;
};

}  // namespace razized
