// The "restore" subcommand of the razized program: deleted or pruned boards put back into the
// list from the history.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace razized {

struct RestoreOptions {
  std::string dataDir = ".";
  std::vector<int64_t> ids;  // as "razized history" shows them
};

// Adds the "restore" subcommand to the program's app; options are filled when it is parsed.
CLI::App* addRestoreCommand(CLI::App& app, RestoreOptions& options);

// Puts the boards of options.ids back at the end of the list in options.dataDir, in one
// rewrite, and records that in the history; prints the plan and the outcome to out, messages
// to err. Returns the exit code.
int runRestore(const RestoreOptions& options, std::FILE* out, std::FILE* err);

}  // namespace razized
