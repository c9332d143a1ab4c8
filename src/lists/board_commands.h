// The sysop's own edits of the list: "razized add", "razized edit" and "razized delete", each one
// change under the list's lock, recorded in the history with the sysop's name.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "model/list_history.h"

namespace razized {

struct BoardCommandOptions {
  std::string dataDir = ".";
  std::vector<std::string> targets;  // edit and delete: board numbers or names
  // The fields given as --name, --nodes, ... (UTF-8), and which were given.
  std::array<std::string, FIELD_COUNT> fields;
  std::array<CLI::Option*, FIELD_COUNT> given{};
};

class BoardCommands {
 public:
  void useHistory(ListHistory* history) { history_ = history; }
  void addTo(CLI::App& app);
  bool given() const;
  int run();

  BoardCommandOptions add;
  BoardCommandOptions edit;
  BoardCommandOptions remove;

 private:
  CLI::App* addCommand_ = nullptr;
  CLI::App* editCommand_ = nullptr;
  CLI::App* deleteCommand_ = nullptr;
  ListHistory* history_ = nullptr;
};

// A board named on the command line, found in the list: a number as the door counts the boards
// (from 1), or a name, in any case, spaces at its ends ignored, and else by the duplicate rule's
// name. Sets index (0-based); else error says why, naming the candidates when several match.
bool findBoard(const std::vector<BoardRecord>& boards, const std::string& target, size_t& index,
               std::string& error);

int runAdd(const BoardCommandOptions& options, ListHistory* history);
int runDelete(const BoardCommandOptions& options, ListHistory* history);
int runEdit(const BoardCommandOptions& options, ListHistory* history);

}  // namespace razized
