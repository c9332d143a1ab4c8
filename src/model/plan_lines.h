// A plan's lines for a terminal, as the import and the restore print theirs: a line a board, in
// columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace razized {

// One line of a plan: what is done with a board ("add", "skip"), where it came from, its name
// (UTF-8; "-" for none) and why.
struct PlanLine {
  std::string verb;
  std::string where;
  std::string name;
  std::string reason;
};

// Plan lines in columns: the verbs verbWidth wide, the others as wide as their longest text (a
// name at most 40 characters).
std::string layOutPlan(const std::vector<PlanLine>& lines, size_t verbWidth);

}  // namespace razized
