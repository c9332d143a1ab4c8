// Which boards a prune takes out of the list, and why: those the history's checks say are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boards/list_format.h"
#include "history/board_state.h"

namespace razized {

// The longest --prune-after: ten years.
inline constexpr int MAX_PRUNE_DAYS = 3650;

// A board that is gone, as the list file holds it.
struct GoneBoard {
  size_t index = 0;  // 0-based, in the list as it was read
  ListRecord record;
  std::optional<int64_t> lastAnswer;  // none: it never answered
  int failedChecks = 0;               // since its last answer
  int64_t id = 0;                     // its ID in the history, once the prune is recorded
};

// The boards of image that are gone after days of failed checks, in list order; summaries has
// one for each record. Boards never checked, not checkable, up, or down for less are kept.
std::vector<GoneBoard> goneBoards(const ListImage& image,
                                  const std::vector<CheckSummary>& summaries, int days);

// "  3   Exit Nine   203.0.113.9:23   never answered, 31 failed checks" (", ID 12" once it has
// one); UTF-8, the columns as wide as their longest text.
std::string goneBoardLines(const std::vector<GoneBoard>& boards);

}  // namespace razized
