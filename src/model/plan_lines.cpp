// Plan lines laid out in columns.
#include "model/plan_lines.h"

#include <algorithm>

#include "model/board_text.h"

namespace razized {

// Lays out the plan in two passes: the first measures the where and name columns, the second pads
// each line to them with two spaces between columns.
std::string layOutPlan(const std::vector<PlanLine>& lines, size_t verbWidth) {
  size_t whereWidth = 0;
  size_t nameWidth = 0;
  for (const PlanLine& line : lines) {
    whereWidth = std::max(whereWidth, line.where.size());
    nameWidth = std::max(nameWidth, characterCount(line.name));
  }
  nameWidth = std::min<size_t>(nameWidth, 40);
  std::string out;
  for (const PlanLine& line : lines) {
    std::string text = line.verb;
    // The min keeps the unsigned subtraction from wrapping when a verb is longer than verbWidth.
    text.append(verbWidth - std::min(verbWidth, line.verb.size()) + 2, ' ');
    text += line.where + std::string(whereWidth - line.where.size() + 2, ' ');
    text += line.name;
    size_t shown = characterCount(line.name);
    // A name over the 40-character cap is printed whole, which pushes only its own reason to the
    // right.
    text += std::string(shown < nameWidth ? nameWidth - shown + 2 : 2, ' ');
    text += line.reason;
    out += text + "\n";
  }
  return out;
}

}  // namespace razized
