// Deciding, ID by ID, what a restore puts back, and saying so.
#include "history/restore_plan.h"

#include <algorithm>
#include <set>

#include "history/history_text.h"
#include "model/board_text.h"
#include "model/plan_lines.h"

namespace razized {

namespace {

// Decides the fate of each asked ID in one pass, then turns the decisions into the lists that the
// rewrite and the history need and into text for the sysop. planRestore simulates the restore on a
// list of pointers, so that each board is judged against the boards put back before it as well as
// those already there. The accessors filter the finished steps in their order, which keeps boards,
// places and IDs lined up. Board numbers are 1-based while places are 0-based, and the numbers
// refer to the list the plan was made for, which callers must pass again.
bool goesBack(const RestoreStep& step) {
  return step.action == RestoreAction::PutBack || step.action == RestoreAction::PutBackInPlace;
}

}  // namespace

// Counts boards added and edits undone alike; refused() is whatever remains, so a new action is a
// refusal until goesBack names it.
int RestorePlan::putBack() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), goesBack));
}

std::vector<BoardReplacement> RestorePlan::boardsToReplace(
    const std::vector<BoardRecord>& existing) const {
  std::vector<BoardReplacement> replaced;
  for (const RestoreStep& step : steps) {
    if (step.action != RestoreAction::PutBackInPlace) continue;
    // number is 1-based, so board 3 is existing[2]. Another list than the one planned for would
    // pair the old lines with the wrong board or read past the end.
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
    // removed is dereferenced without a test here because planRestore sets PutBack only after
    // finding it present.
    if (step.action == RestoreAction::PutBack) boards.push_back(step.asked.removed->board);
  }
  return boards;
}

std::vector<size_t> RestorePlan::placesToAdd() const {
  std::vector<size_t> places;
  for (const RestoreStep& step : steps) {
    // The condition must stay the same as in boardsToAdd, or places and boards would no longer
    // pair up.
    if (step.action == RestoreAction::PutBack) places.push_back(step.placedAt);
  }
  return places;
}

std::vector<int64_t> RestorePlan::idsToRestore() const {
  std::vector<int64_t> ids;
  for (const RestoreStep& step : steps) {
    if (goesBack(step)) ids.push_back(step.asked.id);
  }
  return ids;
}

namespace {

// Where a board that stood at place goes back in list: after the board that was before it,
// when the boards around it are there side by side still (the first when it was, the last when
// it was); none when they are not.
std::optional<size_t> placeBetween(const std::vector<const BoardRecord*>& list,
                                   const BoardPlace& place) {
  auto keyAt = [&](size_t i) { return boardKeyOf(*list[i]); };
  // No board before means it stood first. It goes to 0 if the old second board now leads, or if
  // the list is empty and it had stood alone; a lone board does not return to the front of a list
  // that has since filled.
  if (!place.before) {
    if (list.empty()) return place.after ? std::nullopt : std::optional<size_t>(0);
    return place.after && keyAt(0) == *place.after ? std::optional<size_t>(0) : std::nullopt;
  }
  // With before A and after C, the list A, C, D gives 1, while A, X, C gives none. A match on A
  // with the wrong neighbour does not end the search, as a later board may have the same key.
  for (size_t i = 0; i < list.size(); ++i) {
    if (!(keyAt(i) == *place.before)) continue;
    bool nextFits =
        place.after ? i + 1 < list.size() && keyAt(i + 1) == *place.after : i + 1 == list.size();
    if (nextFits) return i + 1;
  }
  return std::nullopt;
}

}  // namespace

// The order of the tests decides which reason is reported. Edits are settled before the duplicate
// and capacity tests, since replacing a board in place adds none.
RestorePlan planRestore(const std::vector<BoardRecord>& existing,
                        const std::vector<AskedBoard>& asked, int capacity) {
  RestorePlan plan;
  plan.boardsBefore = static_cast<int>(existing.size());
  plan.capacity = capacity;
  DuplicateIndex index;
  // Indexed under 1-based numbers, so a match can be reported as a board number directly.
  for (size_t i = 0; i < existing.size(); ++i) index.add(existing[i], static_cast<int>(i + 1));
  int count = plan.boardsBefore;
  std::set<int64_t> seen;
  // The list as the restore leaves it, board by board, and which step put each one there.
  std::vector<const BoardRecord*> list;
  std::vector<size_t> putBy;  // 0: a board of the list; else the step's index + 1
  for (const BoardRecord& board : existing) {
    list.push_back(&board);
    putBy.push_back(0);
  }
  for (const AskedBoard& board : asked) {
    RestoreStep step;
    step.asked = board;
    std::optional<DuplicateMatch> match;
    // The ID is noted whatever becomes of it, so a second asking is GivenTwice even if the first
    // was refused.
    if (!seen.insert(board.id).second) {
      step.action = RestoreAction::GivenTwice;
    } else if (!board.removed) {
      step.action = RestoreAction::Unknown;
    } else if (board.removed->restoredBy) {
      step.action = RestoreAction::RestoredAlready;
    } else if (board.removed->kind == ChangeKind::Edited) {
      // The whole record is compared, so a board changed again since that edit is not found and
      // the later lines are not overwritten.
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
      // Boards put back are numbered on from boardsBefore: with 10 in the list, a match numbered
      // 11 or more is one this restore adds.
      step.matchesRestored = match->number > plan.boardsBefore;
    } else if (count >= capacity) {
      step.action = RestoreAction::ListFull;
    } else {
      // This number follows plan order, not place. With 10 boards, the first one put back is 11
      // even if it is inserted at index 3.
      step.number = ++count;
      index.add(board.removed->board, step.number);
      step.placedAt = list.size();
      if (board.removed->place) {
        // The search sees boards put back so far, so the order of IDs matters. From A, B, C, D,
        // with B deleted first and then C, asking for C before B restores the order; asking for B
        // first finds no C beside A and sends B to the end.
        if (std::optional<size_t> at = placeBetween(list, *board.removed->place)) {
          step.placedAt = *at;
          step.whereItWas = true;
        }
      }
      if (step.whereItWas && step.placedAt > 0) {
        step.afterName =
            std::string(trimSpaces(exportText(fieldOf(*list[step.placedAt - 1], FIELD_NAME))));
      }
      list.insert(list.begin() + static_cast<long>(step.placedAt), &board.removed->board);
      // The step is pushed only after this, so its index will be steps.size(); the 1 added keeps 0
      // free for boards that were already there.
      putBy.insert(putBy.begin() + static_cast<long>(step.placedAt), plan.steps.size() + 1);
    }
    plan.steps.push_back(std::move(step));
  }
  // Positions wait until all inserts are done, since a later one shifts those behind it: a board
  // put at index 3 is fourth, but becomes fifth if another then goes in at index 1.
  for (size_t i = 0; i < putBy.size(); ++i) {
    if (putBy[i] > 0) plan.steps[putBy[i] - 1].position = static_cast<int>(i + 1);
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
      if (!step.whereItWas) return "as board " + std::to_string(step.position) + ", at the end";
      return "as board " + std::to_string(step.position) + ", where it was" +
             (step.afterName.empty() ? std::string(" (first)")
                                     : " (after \"" + step.afterName + "\")");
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
      // The action is tested too, because the duplicate step itself carries the same number as the
      // board it matches.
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
    // An Unknown ID has no board to name and shows as a dash.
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
