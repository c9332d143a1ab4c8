// Lines of the history table.
#include "history/history_text.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "charset/charset.h"
#include "model/board_text.h"

namespace razized {

namespace {

// Turns changes into an aligned text table. writeHistoryTable first gathers every row as strings,
// since a column's width is known only when all its cells are, and then pads and joins them. For
// each change whatLines chooses between one line from summaryOf and a line per board from whatFor.
// Names and file names pass through quotedName or readableText on their way in. Nothing is kept
// between calls.
constexpr const char* HEADER[] = {"When", "Node", "Who", "What"};
constexpr const char* GAP = "  ";

// Shared by deletes, prunes and edits, the kinds whose ID a sysop can use to undo them.
std::string withId(const ChangedBoard& changed) {
  std::string text = quotedName(changed.board) + ", ID " + std::to_string(changed.id);
  if (changed.restoredAt) text += ", restored " + localTime(*changed.restoredAt);
  return text;
}

// Starts with a space, so that it can be put straight after the board's ID: " (never answered, 1
// failed check)".
std::string pruneReason(const ChangedBoard& changed) {
  std::string answer =
      changed.lastAnswer ? "last answer " + localTime(*changed.lastAnswer) : "never answered";
  std::string checks = std::to_string(changed.failedChecks) +
                       (changed.failedChecks == 1 ? " failed check" : " failed checks");
  return " (" + answer + ", " + checks + ")";
}

std::string whatFor(const Change& change, const ChangedBoard& changed) {
  switch (change.kind) {
    case ChangeKind::Added:
      return "added " + quotedName(changed.board);
    case ChangeKind::Deleted:
      return "deleted " + withId(changed);
    case ChangeKind::Imported:
      return "imported " + quotedName(changed.board) + " from " + readableText(change.source);
    case ChangeKind::Restored:
      // The ID shown is the one of the removed board that was put back, not the restored board's
      // own; 0 stands in when none is stored.
      return "restored " + quotedName(changed.board) + ", ID " +
             std::to_string(changed.restores.value_or(0));
    case ChangeKind::Pruned:
      return "pruned " + withId(changed) + pruneReason(changed);
    case ChangeKind::Edited:
      return "changed " + withId(changed);
  }
  // Reached only by a kind that has no case above.
  return "";
}

// One line for an import, a restore or a prune of several boards: what it did, how many, and
// the change's ID.
std::string summaryOf(const Change& change) {
  std::string count = boardsText(change.boards.size());
  std::string what;
  switch (change.kind) {
    case ChangeKind::Imported:
      what = "imported " + count + " from " + readableText(change.source);
      break;
    case ChangeKind::Restored:
      what = "restored " + count;
      break;
    case ChangeKind::Pruned:
      what = "pruned " + count;
      break;
    default:
      // whatLines sends only the three kinds above here; another kind would still get its stored
      // name and its count.
      what = std::string(changeKindName(change.kind)) + " " + count;
      break;
  }
  return what + " (change " + std::to_string(change.id) + ")";
}

// Every line of one change: a line per board, or one line for a change without boards, or one
// for a change of several boards when that is the detail asked for.
std::vector<std::string> whatLines(const Change& change, HistoryDetail detail) {
  std::vector<std::string> lines;
  // Only these kinds are ever summed up; an edit of three boards keeps its three lines, as each
  // has its own ID to undo it by.
  bool several = change.kind == ChangeKind::Imported || change.kind == ChangeKind::Restored ||
                 change.kind == ChangeKind::Pruned;
  if (detail == HistoryDetail::LinePerChange && several && change.boards.size() > 1) {
    lines.push_back(summaryOf(change));
    return lines;
  }
  for (const ChangedBoard& changed : change.boards) {
    // An edit's lines after follow its lines before, which its line names.
    if (change.kind == ChangeKind::Edited && changed.restores) continue;
    lines.push_back(whatFor(change, changed));
  }
  // Every change yields at least one line. The history command depends on this: it reads only the
  // newest limit changes and expects them to fill limit lines.
  if (lines.empty()) {
    lines.push_back(change.kind == ChangeKind::Imported
                        ? "imported no boards from " + readableText(change.source)
                        : std::string(changeKindName(change.kind)) + ", no boards");
  }
  return lines;
}

void appendPadded(std::string& out, const std::string& text, size_t width) {
  out += text;
  // The min keeps the unsigned subtraction from wrapping round when text is wider than width. A
  // text of 4 characters in a width of 6 gets 2 spaces, then the gap.
  out.append(width - std::min(width, characterCount(text)), ' ');
  out += GAP;
}

}  // namespace

std::string localTime(int64_t at) {
  std::time_t time = static_cast<std::time_t>(at);
  std::tm parts{};
  // A time whose year does not fit the calendar fields is shown as its plain number of seconds.
  if (localtime_r(&time, &parts) == nullptr) return std::to_string(at);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

std::string writeHistoryTable(const std::vector<Change>& changes, HistoryDetail detail,
                              size_t limit) {
  std::vector<std::array<std::string, 4>> rows;
  rows.push_back({HEADER[0], HEADER[1], HEADER[2], HEADER[3]});
  for (const Change& change : changes) {
    std::string node = change.actor.node > 0 ? std::to_string(change.actor.node) : "-";
    for (const std::string& what : whatLines(change, detail)) {
      // The header is already in rows, so the test is "more than": with limit 2, rows holds 3
      // entries once two lines are in. The break leaves only this change's lines, and later
      // changes stop here at once.
      if (limit > 0 && rows.size() > limit) break;
      rows.push_back({localTime(change.at), node, readableText(change.actor.name), what});
    }
  }
  // Only the first three columns are measured; the last one needs no padding. Widths count
  // characters, not bytes, so UTF-8 names line up.
  std::array<size_t, 3> widths{};
  for (const auto& row : rows) {
    for (size_t c = 0; c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], characterCount(row[c]));
    }
  }
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c < widths.size(); ++c) appendPadded(line, rows[r][c], widths[c]);
    line += rows[r][3];
    out += line + "\n";
    if (r == 0) {
      size_t total = characterCount(rows[0][3]);
      // The 2 is the length of GAP. With widths 16, 4 and 5 the rule is 4 + 18 + 6 + 7 = 35 dashes
      // long.
      for (size_t width : widths) total += width + 2;
      out += std::string(total, '-') + "\n";
    }
  }
  if (changes.empty()) out += "(no changes)\n";
  return out;
}

}  // namespace razized
