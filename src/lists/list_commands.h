// The sysop's list commands of the razized program: "list" shows or exports the list, "import"
// plans the merge of another list into it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace razized {

struct ListOptions {
  std::string dataDir = ".";
  std::string format = "text";
  std::string output;  // empty: standard output
};

struct ImportOptions {
  std::string dataDir = ".";
  std::string file;
  std::string format = "auto";
  bool dryRun = false;
};

// Both commands, registered on the program's app; the options are filled when it is parsed.
class ListCommands {
 public:
  void addTo(CLI::App& app);
  // One of the two commands was given.
  bool given() const;
  // Runs the command that was given; returns its exit code.
  int run() const;

  ListOptions list;
  ImportOptions import;

 private:
  CLI::App* listCommand_ = nullptr;
  CLI::App* importCommand_ = nullptr;
};

int runList(const ListOptions& options);
int runImport(const ImportOptions& options);

}  // namespace razized
