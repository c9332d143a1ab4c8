// The plan of a restore: for each ID asked, whether its board goes back into the list or why it
// does not. A plan is a value computed from what the history holds and the list as it is;
// carrying it out is one rewrite of the list with the boards put in at their places, in plan
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_change.h"
#include "history/history.h"
#include "model/duplicates.h"

namespace razized {

enum class RestoreAction {
  PutBack,          // the board goes back: where it stood, or last in the list
  PutBackInPlace,   // an edit undone: the lines before it replace the board as it left it
  EditGone,         // an edit whose board, as it left it, is no longer in the list
  Unknown,          // no deleted or pruned board has the ID
  RestoredAlready,  // it was put back before
  GivenTwice,       // the ID was asked for before in this restore
  Duplicate,        // the list (or this restore) has the board already: same address or name
  ListFull,         // the list holds as many boards as it may
};

// What the history holds under one ID asked for.
struct AskedBoard {
  int64_t id = 0;
  std::optional<RemovedBoard> removed;  // none: no deleted or pruned board has this ID
};

struct RestoreStep {
  AskedBoard asked;
  RestoreAction action = RestoreAction::PutBack;
  // PutBack: the board number it gets; PutBackInPlace: the board it replaces; Duplicate: the
  // board it duplicates.
  int number = 0;
  SameBy sameBy = SameBy::Address;  // Duplicate: how it matches
  bool matchesRestored = false;     // Duplicate: of a board this restore puts back
  // PutBack: where it goes, 0-based, in the list as it stands when it is put in (after the
  // boards this restore puts back before it), and whether that is where it stood: after the
  // board that was before it, both boards around it being still there side by side. Else last.
  size_t placedAt = 0;
  bool whereItWas = false;
  int position = 0;       // PutBack: its number in the list once the restore is done
  std::string afterName;  // PutBack where it was: the name of the board it follows, or empty
};

struct RestorePlan {
  int boardsBefore = 0;  // boards in the list when the plan was made
  int capacity = 0;
  std::vector<RestoreStep> steps;

  int putBack() const;
  int refused() const;
  // The boards to put back and the IDs they are restored by, in order, and their places.
  std::vector<BoardRecord> boardsToAdd() const;
  // The edits to undo, each where its board stands in existing, the list the plan was made for.
  std::vector<BoardReplacement> boardsToReplace(const std::vector<BoardRecord>& existing) const;
  std::vector<size_t> placesToAdd() const;
  std::vector<int64_t> idsToRestore() const;
};

// The plan for putting the boards asked for back into a list that holds existing, at most up to
// capacity boards. The lines an edit replaced go back in place of the board as the edit left
// it, wherever it stands now; when no board of the list has those lines, the ID is refused. An ID
// that names no removed board, one put back already, and one asked for again are refused; then a
// board that duplicates one of the list or one put back before it (the list's duplicate rule);
// then, once the list is full, every other board. A board whose place the history knows goes
// back there when the boards around it are still side by side.
RestorePlan planRestore(const std::vector<BoardRecord>& existing,
                        const std::vector<AskedBoard>& asked, int capacity);

// The plan as lines for a terminal (UTF-8): a line an ID, then the totals. existing is the list
// the plan was made for; it names the boards matched.
std::string describeRestore(const RestorePlan& plan, const std::vector<BoardRecord>& existing);

}  // namespace razized
