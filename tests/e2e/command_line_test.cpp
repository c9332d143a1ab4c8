// What the program's command line tells a sysop: every --help fits an 80-column terminal and
// words its defaults and rules one way; a mistake is named, with the nearest right word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "exits/exit_codes.h"
#include "harness.h"
#include "run_program.h"
#include "temp_dir.h"

namespace razized {
namespace {

// Runs the program and judges its command line by what it prints and how it exits. The help tests
// take the list of commands from the program's own --help, so a command listed there is checked
// without being named here. Mistakes form a table of arguments and expected first error lines, run
// through one parameterised test. The settings tests set up two data directories with differently
// named boards, so the board that gets listed tells which directory was used.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The commands the program's own --help lists under "Subcommands:".
std::vector<std::string> commands() {
  std::vector<std::string> found;
  bool inList = false;
  // The whole line must match: two spaces, a lowercase word, then nothing or a space and any text.
  // A continuation line indented deeper does not match, since its third character is a space.
  static const std::regex COMMAND("  ([a-z][a-z0-9-]*)( .*)?");
  for (const std::string& line : linesOf(runRazized({"--help"}).out)) {
    // A line that is empty or not indented is a section's edge: it opens the list if it is the
    // "Subcommands:" heading and closes it otherwise.
    if (line.empty() || line[0] != ' ') inList = line == "Subcommands:";
    std::smatch match;
    if (inList && std::regex_match(line, match, COMMAND)) found.push_back(match[1]);
  }
  return found;
}

TEST(CommandLineHelp, EveryCommandsHelpFitsEightyColumnsAndSaysItsRulesInWords) {
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  for (const std::string& command : commands()) helps.push_back({command, "--help"});
  // The program's own help counts as one, so at least three commands must have been found. Without
  // this, a changed heading would leave the loop below with almost nothing to check and the test
  // would still pass.
  ASSERT_GE(helps.size(), 4u) << "the program's --help lists too few commands";
  // A default is written "(default: X)"; CLI11's own wordings are not shown.
  static const std::regex OTHER_DEFAULT("\\bdefault\\b[^:]|\\bdefault$|=[0-9]|\\[default");
  for (const std::vector<std::string>& args : helps) {
    ProgramRun run = runRazized(args);
    SCOPED_TRACE("razized " + args.front());
    EXPECT_EQ(run.exit, EXIT_DONE);
    ASSERT_FALSE(run.out.empty());
    bool options = false;
    for (const std::string& line : linesOf(run.out)) {
      // size() counts bytes, so a character outside ASCII counts more than once and the check can
      // only be stricter than 80 columns.
      EXPECT_LE(line.size(), 80u) << line;
      // The wording checks below apply from the "Options:" heading to the next line that is empty
      // or not indented, so descriptions elsewhere may use these words.
      if (line.empty() || line[0] != ' ') options = line == "Options:";
      if (!options) continue;
      EXPECT_EQ(line.find("Excludes"), std::string::npos) << line;
      EXPECT_EQ(line.find("Needs"), std::string::npos) << line;
      // "(default: 5)" passes because a colon follows the word. "default 5", a line ending in
      // "default", "=5" and "[default" are all caught.
      EXPECT_FALSE(std::regex_search(line, OTHER_DEFAULT)) << line;
    }
  }
}

TEST(CommandLineHelp, RelationsBetweenOptionsAreWords) {
  std::string help = runRazized({"--help"}).out;
  // Wrapped lines joined: the words may be broken anywhere a space is.
  std::string joined = std::regex_replace(help, std::regex("\\s+"), " ");
  EXPECT_NE(joined.find("needs --socket"), std::string::npos) << help;
  EXPECT_NE(joined.find("cannot be used with --local"), std::string::npos) << help;
}

struct Mistake {
  std::vector<std::string> args;
  const char* said;  // the first line on standard error, whole
};

// GoogleTest finds this by its name and the argument's type, and a failing case is then shown as
// its command line instead of raw bytes.
void PrintTo(const Mistake& m, std::ostream* os) {
  for (const std::string& arg : m.args) *os << arg << ' ';
}

class CommandLineMistake : public testing::TestWithParam<Mistake> {};

TEST_P(CommandLineMistake, IsNamedWithTheNearestRightWord) {
  ProgramRun run = runRazized(GetParam().args);
  EXPECT_EQ(run.exit, EXIT_USAGE);
  // Errors belong on standard error, so a script reading standard output gets nothing from a
  // mistyped command.
  EXPECT_EQ(run.out, "");
  std::vector<std::string> lines = linesOf(run.err);
  // front() on an empty vector is undefined, so an empty standard error has to stop the test here.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), GetParam().said);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 100u) << line;  // no double's limits spelled out
    EXPECT_EQ(line.find("0.000000"), std::string::npos) << line;
  }
}

// The prefix names the command whose arguments were wrong, or just "razized" for the program's own
// options. The numbers probe the edges: 0 and -1 lie below the first ID, 70000 lies above 65535,
// the long limit does not fit 64 bits and 1e999 does not fit a double. Each must be answered with
// the rule in words and the value as it was typed.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineMistake,
    testing::Values(
        Mistake{{"lst"}, "razized: unknown command \"lst\"; did you mean list?"},
        Mistake{{"chekc"}, "razized: unknown command \"chekc\"; did you mean check?"},
        Mistake{{"serve", "--bnd", "0.0.0.0"},
                "razized serve: unknown option --bnd; did you mean --bind?"},
        Mistake{{"list", "--fromat", "csv"},
                "razized list: unknown option --fromat; did you mean --format?"},
        Mistake{{"--idel", "5"}, "razized: unknown option --idel; did you mean --idle?"},
        Mistake{{"restore", "0"}, "razized restore: ID: 0: an ID is a whole number from 1"},
        Mistake{{"restore", "-1"}, "razized restore: ID: -1: an ID is a whole number from 1"},
        Mistake{{"history", "--limit", "99999999999999999999999"},
                "razized history: --limit: 99999999999999999999999: a limit is a whole number "
                "from 1"},
        Mistake{{"serve", "--port", "70000"},
                "razized serve: --port: 70000: a port is a whole number from 0 to 65535"},
        Mistake{{"check", "--timeout", "1e999"},
                "razized check: --timeout: 1e999: the timeout is a number from 0.1 to 120"},
        Mistake{{"--idle", "ten"},
                "razized: --idle: ten: the idle limit is a whole number from 0 to 86400"},
        Mistake{{"--local", "--socket", "3"}, "razized: --local cannot be used with --socket"},
        Mistake{{"--negotiate"}, "razized: --negotiate needs --socket"},
        Mistake{{"--dropfile"}, "razized: --dropfile needs a value (PATH)"},
        Mistake{{"--charset", "koi8"}, "razized: --charset: koi8 is not one of cp437 or utf8"},
        Mistake{{"restore"}, "razized restore: ID is required"}));

// The settings file: its data directory is every command's, whichever way --config is given,
// and a --data on the command line wins.
class SettingsFile : public testing::Test {
 protected:
  // The settings file points at directory a. Directory b can be reached only by naming it with
  // --data, so "Beta Board" in a listing shows that the command line won.
  void SetUp() override {
    ::mkdir(dir_.file("a").c_str(), 0700);
    ::mkdir(dir_.file("b").c_str(), 0700);
    writeFile(dir_.file("a/RAZIZED.DAT"), board("Alpha Board"));
    writeFile(dir_.file("b/RAZIZED.DAT"), board("Beta Board"));
    writeFile(config(), "# the list\ndata = \"" + dir_.file("a") + "\"\n");
  }
  // One board in the list's ten-line form; the last two lines, the notes, are empty.
  static std::string board(const std::string& name) {
    return name + "\n1\nbbs.example.org:2323\n33600\nMystic\nSysop\nTown\n24h\n\n\n";
  }
  std::string config() const { return dir_.file("razized.conf"); }
  // The board names "razized ARGS" lists.
  std::string listed(const std::vector<std::string>& args) {
    ProgramRun run = runRazized(args);
    EXPECT_EQ(run.exit, EXIT_DONE) << run.err;
    // The names found are joined with a comma in a fixed order. Both boards would give "Alpha
    // Board,Beta Board", so a result equal to one name also shows that the other was not listed.
    std::string names;
    for (const char* name : {"Alpha Board", "Beta Board"}) {
      if (run.out.find(name) != std::string::npos)
        names += std::string(names.empty() ? "" : ",") + name;
    }
    return names;
  }
  // GoogleTest makes a new fixture object for each test, so a settings file rewritten by one test
  // is not seen by the next.
  TempDir dir_;
};

TEST_F(SettingsFile, ItsDataDirectoryIsEveryCommandsAndTheCommandLineWins) {
  // --config is tried before the command and after it; both places must have the same effect.
  EXPECT_EQ(listed({"--config", config(), "list"}), "Alpha Board");
  EXPECT_EQ(listed({"list", "--config", config()}), "Alpha Board");
  EXPECT_EQ(listed({"list", "--config", config(), "--data", dir_.file("b")}), "Beta Board");
  EXPECT_EQ(listed({"--config", config(), "--data", dir_.file("b"), "list"}), "Beta Board");
  EXPECT_EQ(listed({"--data", dir_.file("b"), "list"}), "Beta Board")
      << "the program's --data is its commands' too";
}

TEST_F(SettingsFile, TheShippedFileIsReadWholeAndListensOnThisMachineOnly) {
  std::string shipped = readFile(RAZIZED_SOURCE_DIR "/packaging/razized.conf");
  ASSERT_FALSE(shipped.empty());
  // The line breaks on both sides make this a whole line, so the setting is in force and not
  // commented out. The next check wants the open address present as a comment.
  EXPECT_NE(shipped.find("\nbind = \"127.0.0.1\"\n"), std::string::npos);
  EXPECT_NE(shipped.find("\n#bind = \"0.0.0.0\"\n"), std::string::npos);
  EXPECT_NE(shipped.find("ADD AND\n# DELETE BOARDS"), std::string::npos)
      << "it says who may change the list";
  // The shipped data directory is replaced by the test's own, so the rest of the file is read just
  // as it ships without needing that directory on this machine.
  const std::string DATA = "data = \"/var/lib/razized\"";
  size_t data = shipped.find(DATA);
  // replace() throws when given npos, so a missing line has to end the test first.
  ASSERT_NE(data, std::string::npos);
  shipped.replace(data, DATA.size(), "data = \"" + dir_.file("a") + "\"");
  writeFile(config(), shipped);
  // Every line of it is an option razized has (an unknown one is refused, next test).
  EXPECT_EQ(listed({"list", "--config", config()}), "Alpha Board");
}

// RAZIZED_CONFIG names the file the program reads without --config; empty, it reads none (as
// the tests run it, whatever settings file this machine has).
TEST_F(SettingsFile, RazizedConfigNamesTheFileToReadAndEmptyReadsNone) {
  // Three environments are built from this base, each a copy with its own RAZIZED_CONFIG, so no
  // setting leaks from one run to another.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  std::vector<std::string> named = env;
  named.push_back("RAZIZED_CONFIG=" + config());
  ProgramRun run = runRazized({"list"}, named);
  EXPECT_EQ(run.exit, EXIT_DONE) << run.err;
  EXPECT_NE(run.out.find("Alpha Board"), std::string::npos) << run.out;
  std::vector<std::string> none = env;
  none.push_back("RAZIZED_CONFIG=");
  // With no settings file to supply a directory, --data has to name it.
  run = runRazized({"--data", dir_.file("b"), "list"}, none);
  EXPECT_EQ(run.exit, EXIT_DONE) << run.err;
  EXPECT_NE(run.out.find("Beta Board"), std::string::npos) << run.out;
  // A file named so must be there, as one named by --config.
  std::vector<std::string> missing = env;
  missing.push_back("RAZIZED_CONFIG=" + dir_.file("nothing.conf"));
  run = runRazized({"list"}, missing);
  EXPECT_EQ(run.exit, EXIT_USAGE) << run.out;
  // rfind with position 0 can match only at the start, so this checks how the message begins and
  // leaves the rest free.
  EXPECT_EQ(run.err.rfind("razized list: the config file cannot be read", 0), 0u) << run.err;
}

TEST_F(SettingsFile, AMistakeInItIsNamed) {
  struct Case {
    std::string text;  // the file; empty: no file at all
    const char* said;
  };
  // A setting inside a section is reported with the section's name in front: bnd under [serve]
  // becomes serve.bnd, while dta at the top level stands alone.
  const Case CASES[] = {
      {"", "razized list: the config file cannot be read"},
      {"[serve]\nbnd = \"0.0.0.0\"\n",
       "razized list: the config file has a setting no option of razized has: serve.bnd"},
      {"dta = \"/tmp\"\n",
       "razized list: the config file has a setting no option of razized has: dta"},
  };
  for (const Case& c : CASES) {
    std::string path = dir_.file("mistake.conf");
    ::unlink(path.c_str());
    // The cases share one path, and the file of the case before has just been removed. With empty
    // text nothing is written, so --config names a file that does not exist.
    if (!c.text.empty()) writeFile(path, c.text);
    ProgramRun run = runRazized({"list", "--config", path});
    EXPECT_EQ(run.exit, EXIT_USAGE) << c.text;
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace razized
