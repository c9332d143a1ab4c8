// The sysop's list commands of the razized program: "list" shows or exports the list, "import"
// merges another list into it.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_change.h"
#include "lists/import_plan.h"
#include "lists/list_export.h"
#include "model/list_history.h"

namespace razized {

// A board counts as gone in the list's states after this many days of failed checks.
inline constexpr int DEFAULT_GONE_DAYS = 30;
inline constexpr int MAX_GONE_DAYS = 3650;

struct ListOptions {
  std::string dataDir = ".";
  std::string format = "text";
  std::string output;  // empty: standard output
  int goneDays = DEFAULT_GONE_DAYS;
  std::string title;  // the web page's title and heading; empty: razized's own
};

// The longest --title, in characters.
inline constexpr size_t TITLE_MAX = 80;

// Why text cannot be a page's title (not UTF-8, a control character, empty or longer than
// TITLE_MAX), or empty when it can.
std::string titleFault(std::string_view text);

// What the history knows of the boards (their lines whole, in list order) of the list in dataDir:
// fills standings, or leaves them empty when there is no history; false, with error set, when it
// cannot be read. The program gives the history's; without one the list shows no states.
using StandingsSource =
    std::function<bool(const std::string& dataDir, const std::vector<BoardRecord>& boards,
                       int goneDays, std::vector<BoardStanding>& standings, std::string& error)>;

struct ImportOptions {
  std::string dataDir = ".";
  std::string file;
  std::string format = "auto";
  bool dryRun = false;
  ImportChoice choice;  // --limit, --match, --kind
};

// Both commands, registered on the program's app; the options are filled when it is parsed.
class ListCommands {
 public:
  // The list's history, for what it knows of each board; none: the list alone.
  void useHistory(ListHistory* history) { history_ = history; }
  void addTo(CLI::App& app);
  // One of the two commands was given.
  bool given() const;
  // Runs the command that was given; returns its exit code.
  int run() const;

  ListOptions list;
  ImportOptions import;
  StandingsSource standings;

 private:
  CLI::App* listCommand_ = nullptr;
  CLI::App* importCommand_ = nullptr;
  ListHistory* history_ = nullptr;
};

// JSON carries when and by whom each board was added, as history (when given) knows it; the
// formats that show states carry those of standings (when given).
int runList(const ListOptions& options, ListHistory* history = nullptr,
            const StandingsSource& standings = {});
// Without --dry-run the boards land in one rewrite and, when history is given, are recorded
// there as one import.
int runImport(const ImportOptions& options, ListHistory* history = nullptr);

}  // namespace razized
