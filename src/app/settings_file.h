// The settings file (razized.conf) that every command reads: where it is, and the data
// directory it names shared by every command.
#pragma once

#include <CLI/CLI.hpp>

namespace razized {

// Reads the settings file before the defaults: the --config FILE that the program and each of
// its commands take, else $RAZIZED_CONFIG (empty: none), else the installed razized.conf when it
// exists. An option on the command
// line wins over the file. Call it once every command has been added to app.
void readSettingsFile(CLI::App& app);

// After parsing: the data directory given to the program (by the file's "data" line, or
// "razized --data DIR COMMAND") is the one of the command run, unless the command was given
// its own --data. Throws CLI::ValidationError when that directory does not exist.
void shareDataDirectory(CLI::App& app);

}  // namespace razized
