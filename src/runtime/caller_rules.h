// The sysop's choices for what callers may do in the door: find by typing, delete, add.
#pragma once

#include <string>

namespace razized {

// Who may delete a board (the sysop's --delete).
enum class DeleteRule {
  All,   // any caller, any board
  Own,   // the caller who added it (as the history says), and the sysop
  None,  // the sysop only
};

// The sysop's choices for callers; the defaults are the door as it always was.
struct CallerRules {
  bool find = false;  // type-to-find in the picker
  DeleteRule deleteRule = DeleteRule::All;
  bool addOpen = true;  // false: only the sysop adds
  // The caller of this name (any case) is the sysop, as a local visit's caller always is.
  std::string sysopName;
};

}  // namespace razized
