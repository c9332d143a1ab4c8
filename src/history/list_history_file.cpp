// What razized.db tells the list commands, read without ever creating or changing it.
#include "history/list_history_file.h"

#include "history/history.h"
#include "history/history_text.h"

namespace razized {

std::optional<std::string> ListHistoryFile::originsOf(
    const std::string& dataDir, const std::vector<BoardRecord>& boards,
    std::vector<std::optional<BoardOrigin>>& origins) {
  origins.clear();
  HistoryResult<std::unique_ptr<History>> reader = History::openForReading(dataDir);
  if (!reader.ok()) return reader.error->message;
  if (reader.value == nullptr) {
    origins.resize(boards.size());
    return std::nullopt;
  }
  HistoryResult<std::vector<std::optional<Addition>>> additions = reader.value->additions(boards);
  if (!additions.ok()) return additions.error->message;
  for (const std::optional<Addition>& addition : additions.value) {
    if (!addition) {
      origins.emplace_back();
      continue;
    }
    origins.push_back(BoardOrigin{addition->at, readableText(addition->actor.name),
                                  addition->actor.node, addition->kind == ChangeKind::Imported});
  }
  return std::nullopt;
}

}  // namespace razized
