// Deciding, ID by ID, what a restore puts back, and saying so.
#include "history/restore_plan.h"

#include <algorithm>
#include <set>

#include "history/history_text.h"
#include "model/board_text.h"
#include "model/plan_lines.h"

namespace razized {

namespace {

bool goesBack(const RestoreStep& step) {
  return step.action == RestoreAction::PutBack || step.action == RestoreAction::PutBackInPlace;
}

}  // namespace

int RestorePlan::putBack() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), goesBack));
}

std::vector<BoardReplacement> RestorePlan::boardsToReplace(
    const std::vector<BoardRecord>& existing) const {
  std::vector<BoardReplacement> replaced;
  for (const RestoreStep& step : steps) {
    if (step.action != RestoreAction::PutBackInPlace) continue;
    size_t index = static_cast<size_t>(step.number - 1);
    replaced.push_back(BoardReplacement{existing[index], index, step.asked.removed->board});
  }
  return replaced;
}

int RestorePlan::refused() const {
  return static_cast<int>(steps.size()) - putBack();
}

std::vector<BoardRecord> RestorePlan::boardsToAdd() const {
  std::vector<BoardRecord> boards;
  for (const RestoreStep& step : steps) {
    if (step.action == RestoreAction::PutBack) boards.push_back(step.asked.removed->board);
  }
  return boards;
}

std::vector<int64_t> RestorePlan::idsToRestore() const {
  std::vector<int64_t> ids;
  for (const RestoreStep& step : steps) {
    if (goesBack(step)) ids.push_back(step.asked.id);
  }
  return ids;
}

RestorePlan planRestore(const std::vector<BoardRecord>& existing,
                        const std::vector<AskedBoard>& asked, int capacity) {
  RestorePlan plan;
  plan.boardsBefore = static_cast<int>(existing.size());
  plan.capacity = capacity;
  DuplicateIndex index;
  for (size_t i = 0; i < existing.size(); ++i) index.add(existing[i], static_cast<int>(i + 1));
  int count = plan.boardsBefore;
  std::set<int64_t> seen;
  for (const AskedBoard& board : asked) {
    RestoreStep step{board};
    std::optional<DuplicateMatch> match;
    if (!seen.insert(board.id).second) {
      step.action = RestoreAction::GivenTwice;
    } else if (!board.removed) {
      step.action = RestoreAction::Unknown;
    } else if (board.removed->restoredBy) {
      step.action = RestoreAction::RestoredAlready;
    } else if (board.removed->kind == ChangeKind::Edited) {
      auto now = board.removed->editedTo
                     ? std::find(existing.begin(), existing.end(), *board.removed->editedTo)
                     : existing.end();
      if (now == existing.end()) {
        step.action = RestoreAction::EditGone;
      } else {
        step.action = RestoreAction::PutBackInPlace;
        step.number = static_cast<int>(now - existing.begin()) + 1;
      }
    } else if ((match = index.find(board.removed->board))) {
      step.action = RestoreAction::Duplicate;
      step.number = match->number;
      step.sameBy = match->by;
      step.matchesRestored = match->number > plan.boardsBefore;
    } else if (count >= capacity) {
      step.action = RestoreAction::ListFull;
    } else {
      step.number = ++count;
      index.add(board.removed->board, step.number);
    }
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

namespace {

std::string nameOf(const BoardRecord& board) {
  return std::string(trimSpaces(exportText(fieldOf(board, FIELD_NAME))));
}

std::string reasonOf(const RestoreStep& step, const RestorePlan& plan,
                     const std::vector<BoardRecord>& existing) {
  switch (step.action) {
    case RestoreAction::PutBack:
      return "as board " + std::to_string(step.number);
    case RestoreAction::PutBackInPlace:
      return "in place of board " + std::to_string(step.number) + " " +
             quotedName(existing[static_cast<size_t>(step.number - 1)]) + ", as before the edit";
    case RestoreAction::EditGone:
      return "the board as the edit left it is no longer in the list";
    case RestoreAction::Unknown:
      return "no deleted or pruned board has this ID";
    case RestoreAction::RestoredAlready:
      return "put back already" + (step.asked.removed->restoredAt
                                       ? " on " + localTime(*step.asked.removed->restoredAt)
                                       : std::string());
    case RestoreAction::GivenTwice:
      return "given twice";
    case RestoreAction::ListFull:
      return "list full (" + boardsText(plan.capacity) + ")";
    case RestoreAction::Duplicate:
      break;
  }
  std::string by = step.sameBy == SameBy::Address ? "same address" : "same name";
  std::string which;
  if (step.matchesRestored) {
    for (const RestoreStep& earlier : plan.steps) {
      if (earlier.action == RestoreAction::PutBack && earlier.number == step.number) {
        which = quotedName(earlier.asked.removed->board) + ", put back by this restore as ID " +
                std::to_string(earlier.asked.id);
      }
    }
  } else if (step.number >= 1 && static_cast<size_t>(step.number) <= existing.size()) {
    which = quotedName(existing[static_cast<size_t>(step.number - 1)]);
  }
  return "already in the list: board " + std::to_string(step.number) + " " + which + " (" + by +
         ")";
}

}  // namespace

std::string describeRestore(const RestorePlan& plan, const std::vector<BoardRecord>& existing) {
  std::vector<PlanLine> lines;
  for (const RestoreStep& step : plan.steps) {
    std::string name = step.asked.removed ? nameOf(step.asked.removed->board) : "";
    lines.push_back({goesBack(step) ? "put back" : "refuse", "ID " + std::to_string(step.asked.id),
                     name.empty() ? "-" : name, reasonOf(step, plan, existing)});
  }
  std::string out = layOutPlan(lines, 8);
  int after = plan.boardsBefore + plan.putBack();
  out += std::to_string(plan.steps.size()) + (plan.steps.size() == 1 ? " ID" : " IDs") +
         " asked: " + std::to_string(plan.putBack()) + " to put back, " +
         std::to_string(plan.refused()) + " refused. The list holds " +
         boardsText(plan.boardsBefore) + ", and would then hold " + std::to_string(after) + ".\n";
  return out;
}

}  // namespace razized
