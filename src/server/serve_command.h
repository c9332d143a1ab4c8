// The "serve" subcommand of the razized program: its options and what it runs.
#pragma once

#include <CLI/CLI.hpp>

#include "server/server.h"

namespace razized {

// Adds --port, --bind, --max-nodes, --max-per-address and the door's options to a serve command.
void addServeOptions(CLI::App& command, ServeOptions& options);

// Adds the "serve" subcommand to the program's app; options are filled when it is parsed.
// After parsing, run serveMain(options, runSession) when the returned command was given.
CLI::App* addServeCommand(CLI::App& app, ServeOptions& options);

}  // namespace razized
