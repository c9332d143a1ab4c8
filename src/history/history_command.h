// The "history" subcommand of the razized program: every change to the list, newest first.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace razized {

struct HistoryOptions {
  std::string dataDir = ".";
  size_t limit = 0;      // lines shown at most; 0: every one
  int64_t changeId = 0;  // the one change whose boards to show; 0: every change
};

// Adds the "history" subcommand to the program's app; options are filled when it is parsed.
CLI::App* addHistoryCommand(CLI::App& app, HistoryOptions& options);

// Prints the history of the list in options.dataDir to out, messages to err; returns the exit
// code. It only reads: a missing razized.db is an empty history, and is not created.
int runHistory(const HistoryOptions& options, std::FILE* out, std::FILE* err);

}  // namespace razized
