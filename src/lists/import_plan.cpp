// Deciding, board by board, what an import adds, and saying so.
#include "lists/import_plan.h"

#include <algorithm>

#include "model/address.h"
#include "model/board_text.h"

namespace razized {

int ImportPlan::added() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const PlanStep& step) {
    return step.action == PlanAction::Add;
  }));
}

int ImportPlan::refused() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const PlanStep& step) {
    return step.action == PlanAction::Refused;
  }));
}

int ImportPlan::updated() const {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const PlanStep& step) {
    return step.action == PlanAction::Update;
  }));
}

int ImportPlan::skipped() const {
  return static_cast<int>(steps.size()) - added() - refused() - updated();
}

std::vector<BoardReplacement> ImportPlan::boardsToReplace(
    const std::vector<BoardRecord>& existing) const {
  std::vector<BoardReplacement> replaced;
  for (const PlanStep& step : steps) {
    if (step.action != PlanAction::Update) continue;
    size_t index = static_cast<size_t>(step.number - 1);
    replaced.push_back(BoardReplacement{existing[index], index, step.updated});
  }
  return replaced;
}

std::vector<std::string> fieldChanges(const BoardRecord& before, const BoardRecord& after) {
  std::vector<std::string> changes;
  auto shown = [](const std::string& cp437) {
    std::string text = exportText(cp437);
    return text.empty() ? std::string("(empty)") : text;
  };
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    if (fieldOf(before, field) == fieldOf(after, field)) continue;
    changes.push_back(std::string(fieldInfo(field).key) + ": " + shown(fieldOf(before, field)) +
                      " \u2192 " + shown(fieldOf(after, field)));
  }
  return changes;
}

std::vector<BoardRecord> ImportPlan::boardsToAdd() const {
  std::vector<BoardRecord> boards;
  for (const PlanStep& step : steps) {
    if (step.action == PlanAction::Add) boards.push_back(step.source.board);
  }
  return boards;
}

namespace {

// The board of the list as the update from incoming leaves it.
BoardRecord updatedBoard(const BoardRecord& existing, const BoardRecord& incoming) {
  BoardRecord updated = existing;
  for (int field : UPDATED_FIELDS) {
    const std::string& text = fieldOf(incoming, field);
    if (trimSpaces(text).empty()) continue;
    bool same = field == FIELD_LEFT3 ? addressKey(text) == addressKey(fieldOf(existing, field))
                                     : text == fieldOf(existing, field);
    if (!same) fieldOf(updated, field) = text;
  }
  return updated;
}

bool containsIgnoringCase(std::string_view text, const std::string& lowerPart) {
  return lowerAscii(text).find(lowerPart) != std::string::npos;
}

bool chosen(const BoardRecord& board, const ImportChoice& choice) {
  if (!choice.match.empty()) {
    std::string part = lowerAscii(choice.match);
    std::string_view name = fieldOf(board, FIELD_NAME);
    std::string_view software = fieldOf(board, FIELD_RIGHT1);
    std::string_view location = fieldOf(board, FIELD_RIGHT3);
    if (!containsIgnoringCase(name, part) && !containsIgnoringCase(software, part) &&
        !containsIgnoringCase(location, part)) {
      return false;
    }
  }
  return choice.kind.empty() || boardKind(board) == lowerAscii(choice.kind);
}

}  // namespace

std::string boardKind(const BoardRecord& board) {
  return kindInfo(addressOf(board).kind).name;
}

ImportPlan planImport(const std::vector<BoardRecord>& existing,
                      const std::vector<SourceBoard>& incoming, int capacity,
                      const ImportChoice& choice) {
  ImportPlan plan;
  plan.boardsBefore = static_cast<int>(existing.size());
  plan.capacity = capacity;
  plan.choice = choice;
  DuplicateIndex index;
  for (size_t i = 0; i < existing.size(); ++i) index.add(existing[i], static_cast<int>(i + 1));
  int count = plan.boardsBefore;
  std::vector<bool> updatedAlready(existing.size(), false);
  for (const SourceBoard& source : incoming) {
    if (!chosen(source.board, choice)) {
      ++plan.leftOut;
      continue;
    }
    PlanStep step{source};
    std::optional<DuplicateMatch> match;
    if (trimSpaces(fieldOf(source.board, FIELD_NAME)).empty()) {
      step.action = PlanAction::NoName;
    } else if (!source.refusal.empty()) {
      step.action = PlanAction::Refused;
    } else if ((match = index.find(source.board))) {
      step.action = PlanAction::Duplicate;
      step.number = match->number;
      step.sameBy = match->by;
      step.matchesImported = match->number > plan.boardsBefore;
      size_t at = static_cast<size_t>(match->number - 1);
      if (choice.update && !step.matchesImported && !updatedAlready[at]) {
        BoardRecord updated = updatedBoard(existing[at], source.board);
        if (updated != existing[at]) {
          step.action = PlanAction::Update;
          step.updated = std::move(updated);
          updatedAlready[at] = true;
        }
      }
    } else if (count >= capacity) {
      step.action = PlanAction::ListFull;
    } else if (choice.limit > 0 && count - plan.boardsBefore >= choice.limit) {
      step.action = PlanAction::OverLimit;
    } else {
      step.number = ++count;
      index.add(source.board, step.number);
    }
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

namespace {

std::string reasonOf(const PlanStep& step, const ImportPlan& plan,
                     const std::vector<BoardRecord>& existing) {
  switch (step.action) {
    case PlanAction::Add:
      return "as board " + std::to_string(step.number);
    case PlanAction::Update: {
      const BoardRecord& now = existing[static_cast<size_t>(step.number - 1)];
      std::string text = "board " + std::to_string(step.number) + " " + quotedName(now) + ":";
      std::vector<std::string> changes = fieldChanges(now, step.updated);
      for (size_t i = 0; i < changes.size(); ++i) text += (i == 0 ? " " : "; ") + changes[i];
      return text;
    }
    case PlanAction::NoName:
      return "no name";
    case PlanAction::Refused:
      return step.source.refusal;
    case PlanAction::ListFull:
      return "list full (" + boardsText(plan.capacity) + ")";
    case PlanAction::OverLimit:
      return "over the limit (--limit " + std::to_string(plan.choice.limit) + ")";
    case PlanAction::Duplicate:
      break;
  }
  std::string by = step.sameBy == SameBy::Address ? "same address" : "same name";
  std::string which;
  if (step.matchesImported) {
    for (const PlanStep& earlier : plan.steps) {
      if (earlier.action == PlanAction::Add && earlier.number == step.number) {
        which = quotedName(earlier.source.board) + ", added by this import from " +
                earlier.source.where;
      }
    }
  } else if (step.number >= 1 && static_cast<size_t>(step.number) <= existing.size()) {
    which = quotedName(existing[static_cast<size_t>(step.number - 1)]);
  }
  return "duplicate of board " + std::to_string(step.number) + " " + which + " (" + by + ")";
}

}  // namespace

std::string describePlan(const ImportPlan& plan, const std::vector<BoardRecord>& existing) {
  std::vector<PlanLine> lines;
  size_t verbWidth = 4;
  for (const PlanStep& step : plan.steps) {
    std::string name(trimSpaces(exportText(fieldOf(step.source.board, FIELD_NAME))));
    std::string verb = step.action == PlanAction::Add       ? "add"
                       : step.action == PlanAction::Update  ? "update"
                       : step.action == PlanAction::Refused ? "refuse"
                                                            : "skip";
    verbWidth = std::max(verbWidth, verb.size());
    // What the reader mended in the board's address follows the reason.
    std::string reason = reasonOf(step, plan, existing);
    for (const std::string& cleanUp : step.source.cleanUps) reason += "; " + cleanUp;
    lines.push_back({verb, step.source.where, name.empty() ? "-" : name, reason});
  }
  std::string out = layOutPlan(lines, verbWidth);
  int after = plan.boardsBefore + plan.added();
  std::string updates =
      plan.updated() > 0 ? std::to_string(plan.updated()) + " to update, " : std::string();
  std::string refused =
      plan.refused() > 0 ? std::to_string(plan.refused()) + " refused, " : std::string();
  out += boardsText(plan.steps.size() + static_cast<size_t>(plan.leftOut)) +
         " read: " + std::to_string(plan.added()) + " to add, " + updates + refused +
         std::to_string(plan.skipped()) + " to skip. The list holds " +
         boardsText(plan.boardsBefore) + ", and would then hold " + std::to_string(after) + ".\n";
  if (plan.leftOut > 0) {
    std::string by;
    if (!plan.choice.match.empty()) by += " --match \"" + plan.choice.match + "\"";
    if (!plan.choice.kind.empty()) by += " --kind " + plan.choice.kind;
    out += boardsText(plan.leftOut) + " of the file left out: not matching" + by + ".\n";
  }
  int full = static_cast<int>(
      std::count_if(plan.steps.begin(), plan.steps.end(),
                    [](const PlanStep& step) { return step.action == PlanAction::ListFull; }));
  if (full > 0) {
    out += boardsText(full) + " did not fit: the list holds at most " +
           std::to_string(plan.capacity) +
           ". Choose which with --match TEXT (name, software or location), --kind KIND or "
           "--limit N.\n";
  }
  return out;
}

}  // namespace razized
