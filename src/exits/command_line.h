// The command line's shared wording: --help laid out for 80 columns, numbers checked against a
// rule said in words, and mistakes reported as "razized CMD: ..." with the nearest right name.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace razized {

// The width every --help fits in.
constexpr int HELP_WIDTH = 80;

// Lays out the help of `app` and of every subcommand added to it afterwards: descriptions
// wrapped to HELP_WIDTH, a default as "(default: X)", and the relations between options in
// words ("cannot be used with --local", "needs --socket").
void useHelpLayout(CLI::App& app);

// `text` broken at spaces into lines of at most `width` columns (a longer word stands alone on
// its line); a line end in `text` is kept.
std::vector<std::string> wrapWords(const std::string& text, size_t width);

// A help text made to fit HELP_WIDTH: each paragraph (lines that begin with a letter) wrapped
// anew, and an indented item that is too long ("  NAME  text...") continued under its text.
std::string reflowHelpText(const std::string& text);

// The --data option every command takes: the directory that holds `holds` ("RAZIZED.DAT"), an
// existing one, the current directory by default; `note` goes before the default in the help.
CLI::Option* addDataOption(CLI::App& app, std::string& dataDir,
                           const std::string& holds = "RAZIZED.DAT", const std::string& note = "");

// The rule of a whole number option in words, "a port is a whole number from 0 to 65535"
// ("... from 1" without an upper end).
std::string wholeNumberRule(const std::string& what, long long min, long long max);
constexpr long long NO_UPPER_END = -1;

// A check that takes a whole number from `min` to `max` (NO_UPPER_END: any above min), and
// says its rule otherwise: "0: an ID is a whole number from 1".
// The columns of the terminal fd is, or 0 when it is none.
size_t terminalColumns(int fd);

CLI::Validator wholeNumber(const std::string& what, long long min, long long max = NO_UPPER_END);

// The same for a number with decimals, said as "the timeout is a number from 0.1 to 120".
CLI::Validator decimalNumber(const std::string& what, double min, double max);

// The name in `names` nearest to `word` by edits, if it is near enough to be a likely typing
// mistake; else empty.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);

// Reports what parsing the command line threw: help and version on standard output (exit 0);
// a mistake on `err` as "razized: ..." or "razized CMD: ..." with a suggestion where one is
// near. Returns the exit code (EXIT_DONE or EXIT_USAGE).
int reportCommandLine(const CLI::App& app, const CLI::ParseError& error, std::FILE* err);

// The words of one mistake, without the program's name: what reportCommandLine prints after
// "razized CMD: ". `command` is the deepest subcommand given (the app itself when none).
std::string describeMistake(const CLI::App& command, const CLI::ParseError& error);

}  // namespace razized
