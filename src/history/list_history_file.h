// The list commands' history: razized.db beside the list, as the list commands ask for it and
// record into it.
#pragma once

#include "model/list_history.h"

namespace razized {

// Lets the list commands reach the history through the ListHistory interface, without handling its
// result types. It holds no state: each call names its data directory and opens the history anew,
// so calls need no order among them. A returned string is an error message, and none means
// success.
class ListHistoryFile : public ListHistory {
 public:
  std::optional<std::string> originsOf(const std::string& dataDir,
                                       const std::vector<BoardRecord>& boards,
                                       std::vector<std::optional<BoardOrigin>>& origins) override;
  std::optional<std::string> recordImport(const std::string& dataDir, const std::string& source,
                                          const std::vector<BoardRecord>& boards,
                                          int64_t& change) override;
  std::optional<std::string> recordAdd(const std::string& dataDir, const BoardRecord& board,
                                       int64_t& change) override;
  // May fail part of the way: ids then holds the deletes already recorded.
  std::optional<std::string> recordDeletes(const std::string& dataDir,
                                           const std::vector<BoardRecord>& boards,
                                           std::vector<int64_t>& ids) override;
  // before and after are paired by index; ids receives the IDs to undo the edits by.
  std::optional<std::string> recordEdits(const std::string& dataDir, const std::string& source,
                                         const std::vector<BoardRecord>& before,
                                         const std::vector<BoardRecord>& after, int64_t& change,
                                         std::vector<int64_t>& ids) override;
};

}  // namespace razized
