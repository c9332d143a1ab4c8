// The plan of an import: for each board read, whether it is added or skipped and why. A plan is
// a value computed from the list as it is and the boards read; carrying it out is one rewrite
// of the list with the added boards appended, in plan order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"
#include "model/duplicates.h"
#include "model/plan_lines.h"

namespace razized {

enum class PlanAction { Add, Duplicate, NoName, Refused, ListFull };

struct PlanStep {
  SourceBoard source;
  PlanAction action = PlanAction::Add;
  int number = 0;  // Add: the board number it gets; Duplicate: the board it duplicates
  SameBy sameBy = SameBy::Address;  // Duplicate: how it matches
  bool matchesImported = false;     // Duplicate: of a board this import adds
};

struct ImportPlan {
  int boardsBefore = 0;  // boards in the list when the plan was made
  int capacity = LIST_CAPACITY;
  std::vector<PlanStep> steps;

  int added() const;
  int refused() const;  // the boards the reader refused (PlanAction::Refused)
  int skipped() const;  // the others not added
  // The boards to append, in order.
  std::vector<BoardRecord> boardsToAdd() const;
};

// The plan for adding incoming to a list that holds existing. A board without a name is
// skipped; one the reader refused is refused; then one that duplicates a board of the list or one
// added before it; then, once the list holds LIST_CAPACITY boards, every other board.
ImportPlan planImport(const std::vector<BoardRecord>& existing,
                      const std::vector<SourceBoard>& incoming, int capacity = LIST_CAPACITY);

// The plan as lines for a terminal (UTF-8): a line a board, then the totals. existing is the
// list the plan was made for; it names the boards matched.
std::string describePlan(const ImportPlan& plan, const std::vector<BoardRecord>& existing);

}  // namespace razized
