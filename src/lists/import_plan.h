// The plan of an import: for each board read, whether it is added or skipped and why. A plan is
// a value computed from the list as it is and the boards read; carrying it out is one rewrite
// of the list with the added boards appended, in plan order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_change.h"
#include "lists/boards_read.h"
#include "model/duplicates.h"
#include "model/plan_lines.h"

namespace razized {

enum class PlanAction { Add, Update, Duplicate, NoName, Refused, ListFull, OverLimit };

struct PlanStep {
  SourceBoard source;
  PlanAction action = PlanAction::Add;
  // Add: the board number it gets; Update and Duplicate: the board of the list it is.
  int number = 0;
  BoardRecord updated = {};         // Update: that board as the update leaves it
  SameBy sameBy = SameBy::Address;  // Duplicate: how it matches
  bool matchesImported = false;     // Duplicate: of a board this import adds
};

// Which boards of a file the sysop wants: at most limit added (0: no limit), those whose name,
// software or location holds match (in any case; empty: all), those of kind ("telnet", "ssh",
// "rlogin", "raw", "phone", "none"; empty: all).
struct ImportChoice {
  int limit = 0;
  std::string match;
  std::string kind;
  bool update = false;  // a board of the list that the file has differently takes the file's
};

// The fields an update takes from the file: the address (with its port and kind), the sysop,
// the software and the location.
inline constexpr int UPDATED_FIELDS[] = {FIELD_LEFT3, FIELD_RIGHT2, FIELD_RIGHT1, FIELD_RIGHT3};

// "field: old → new" for each field that differs between two boards (UTF-8), in file order.
std::vector<std::string> fieldChanges(const BoardRecord& before, const BoardRecord& after);

// The kind of a board's address as --kind names it (KindInfo::name).
std::string boardKind(const BoardRecord& board);

struct ImportPlan {
  int boardsBefore = 0;  // boards in the list when the plan was made
  int capacity = LIST_CAPACITY;
  ImportChoice choice;
  int leftOut = 0;  // boards of the file that choice left out: not in steps
  std::vector<PlanStep> steps;

  int added() const;
  int refused() const;  // the boards the reader refused (PlanAction::Refused)
  int updated() const;  // the boards of the list it updates
  int skipped() const;  // the others not added
  // The boards to append, in order.
  std::vector<BoardRecord> boardsToAdd() const;
  // The boards it updates, where they stand in existing, the list the plan was made for.
  std::vector<BoardReplacement> boardsToReplace(const std::vector<BoardRecord>& existing) const;
};

// The plan for adding incoming to a list that holds existing. Boards that choice does not match
// are left out; of the others, a board without a name is skipped; one the reader refused is
// refused; then one that duplicates a board of the list or one added before it; then, once the
// list holds capacity boards, every other board; then, once choice.limit boards are added,
// every other board. With choice.update, a board that duplicates one of the list (and not one
// this import adds) updates it, once, when the file has any of UPDATED_FIELDS with other text
// (an address: one that compares as another); an empty field of the file changes nothing.
ImportPlan planImport(const std::vector<BoardRecord>& existing,
                      const std::vector<SourceBoard>& incoming, int capacity = LIST_CAPACITY,
                      const ImportChoice& choice = {});

// The plan as lines for a terminal (UTF-8): a line a board, then the totals. existing is the
// list the plan was made for; it names the boards matched.
std::string describePlan(const ImportPlan& plan, const std::vector<BoardRecord>& existing);

}  // namespace razized
