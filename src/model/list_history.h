// What the sysop's list commands ask of the list's history (razized.db beside the list): when and
// by whom each board came into the list, and to record an import. The program gives the commands
// the real history; a command given none works on the list alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boards/board_table.h"

namespace razized {

// When a board came into the list and who brought it, as the list's history knows it.
struct BoardOrigin {
  int64_t at = 0;         // seconds since 1970, UTC
  std::string by;         // the caller's or the sysop's name, UTF-8
  int node = 0;           // the door's node, from 1; 0 for a sysop's command
  bool imported = false;  // by an import, else added in the door
  bool operator==(const BoardOrigin&) const = default;
};

// What the history's checks say of one board, for the formats that show it.
struct BoardStanding {
  std::string state;                  // "up", "down", "gone", "not checked", "never checked"
  std::optional<int64_t> lastAnswer;  // when it last answered: seconds since 1970 (UTC)
};

class ListHistory {
 public:
  virtual ~ListHistory() = default;

  // For each board of dataDir's list (its lines whole), one origin, where the history knows
  // it. No history yet is no error: every origin is then unknown. Returns why the history
  // cannot be read, leaving origins empty.
  virtual std::optional<std::string> originsOf(
      const std::string& dataDir, const std::vector<BoardRecord>& boards,
      std::vector<std::optional<BoardOrigin>>& origins) = 0;

  // Records one import into dataDir's list, by the sysop running it: the boards it added (their
  // lines as the list holds them now), read from source. Returns why the history could not take
  // it; else sets change to the change it is filed under.
  virtual std::optional<std::string> recordImport(const std::string& dataDir,
                                                  const std::string& source,
                                                  const std::vector<BoardRecord>& boards,
                                                  int64_t& change) = 0;

  // Records a board the sysop added with "razized add" (its lines as the list holds them now).
  virtual std::optional<std::string> recordAdd(const std::string& dataDir, const BoardRecord& board,
                                               int64_t& change) = 0;

  // Records boards the sysop deleted with "razized delete" (their lines as the list held them),
  // each as a delete of its own; sets ids to the IDs they are restored by, in order.
  virtual std::optional<std::string> recordDeletes(const std::string& dataDir,
                                                   const std::vector<BoardRecord>& boards,
                                                   std::vector<int64_t>& ids) = 0;

  // Records boards the sysop changed in place (razized edit, or an import's updates read from
  // source) as one change: before[i] became after[i] (their lines whole). Sets change, and ids
  // to the IDs that undo each edit, in order.
  virtual std::optional<std::string> recordEdits(const std::string& dataDir,
                                                 const std::string& source,
                                                 const std::vector<BoardRecord>& before,
                                                 const std::vector<BoardRecord>& after,
                                                 int64_t& change, std::vector<int64_t>& ids) = 0;
};

}  // namespace razized
