// Who added a board, from the history: the last add or import of a board with its key.
#include "runtime/board_owners.h"

#include "charset/charset.h"
#include "history/history.h"
#include "runtime/check_lines.h"

namespace razized {

BoardOwners::BoardOwners(std::string directory) : directory_(std::move(directory)) {}

BoardOwners::~BoardOwners() = default;

bool BoardOwners::addedBy(const HostBoardFields& board, const std::string& callerName,
                          std::string& error) {
  if (callerName.empty()) return false;
  if (!history_) {
    HistoryResult<std::unique_ptr<History>> opened =
        History::openForReading(directory_, HistoryUse::Door);
    if (!opened.ok()) {
      error = opened.error->message;
      return false;
    }
    if (!opened.value) return false;  // no history yet: every board is the sysop's
    history_ = std::move(opened.value);
  }
  HistoryResult<std::vector<std::optional<Addition>>> additions =
      history_->additions({wholeLinesOf(directory_, BoardRecord{board})});
  if (!additions.ok() || additions.value.size() != 1) {
    error = additions.error ? additions.error->message : "no answer";
    return false;
  }
  const std::optional<Addition>& addition = additions.value[0];
  return addition && addition->kind == ChangeKind::Added &&
         equalsIgnoreCase(addition->actor.name, callerName);
}

}  // namespace razized
