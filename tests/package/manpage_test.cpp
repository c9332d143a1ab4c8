// razized(1) and --help tell the same story: every command, option and exit code that the
// built program's --help prints is described in the man page, and the page names no option,
// command or exit code the program lacks.
//
// The man page's conventions, which these tests read: an option is described by an .It line
// that names it with Fl ("Fl -data Ar dir", "Fl D , Fl -dropfile Ar path"); a command by an
// ".It Cm name" line in the Commands subsection; an exit code by an ".It N" line in EXIT STATUS.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// What one command's --help says.
struct Help {
  std::set<std::string> options;  // "-D", "--dropfile", ...
  std::set<int> exitCodes;
  std::vector<std::string> commands;  // its subcommands
};

// The program's standard output for args; fails the test unless it exits 0.
std::string run(const std::vector<std::string>& args) {
  razized::ProgramRun ran = razized::runRazized(args);
  EXPECT_EQ(ran.exit, 0) << "razized exit status " << ran.exit << ": " << ran.err;
  return ran.out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Reads CLI11's help: the names before the first space of each line in "Options:", the
// numbers that start the lines under "Exit codes:", the first words under "Subcommands:".
Help parseHelp(const std::string& text) {
  static const std::regex NAME("-{1,2}[A-Za-z0-9][A-Za-z0-9-]*");
  static const std::regex CODE("\\s+([0-9]+)\\s.*");
  static const std::regex COMMAND("  ([a-z][a-z0-9-]*)\\s.*");
  Help help;
  std::string section;
  for (const std::string& line : lines(text)) {
    if (line.empty() || line[0] != ' ') {
      section = line;
      continue;
    }
    std::smatch match;
    if (section == "Options:" && line.rfind("  -", 0) == 0) {
      std::string names = line.substr(2, line.find(' ', 2) - 2);
      for (std::sregex_iterator it(names.begin(), names.end(), NAME), end; it != end; ++it) {
        help.options.insert(it->str());
      }
    } else if (section == "Exit codes:" && std::regex_match(line, match, CODE)) {
      help.exitCodes.insert(std::stoi(match[1]));
    } else if (section == "Subcommands:" && std::regex_match(line, match, COMMAND)) {
      help.commands.push_back(match[1]);
    }
  }
  return help;
}

// Every command of the program ("" for the program itself, "serve", ...) and its help.
std::map<std::string, Help> everyCommand() {
  std::map<std::string, Help> found;
  std::vector<std::vector<std::string>> pending{{}};
  while (!pending.empty()) {
    std::vector<std::string> path = pending.back();
    pending.pop_back();
    std::vector<std::string> args = path;
    args.push_back("--help");
    Help help = parseHelp(run(args));
    for (const std::string& sub : help.commands) {
      std::vector<std::string> next = path;
      next.push_back(sub);
      pending.push_back(next);
    }
    std::string name;
    for (const std::string& word : path) name += (name.empty() ? "" : " ") + word;
    found[name] = help;
  }
  return found;
}

// What the man page describes and names.
struct ManPage {
  std::set<std::string> described;  // options on .It lines
  std::set<std::string> named;      // options anywhere: Fl arguments and --words in the text
  std::set<std::string> commands;   // .It Cm lines under Commands
  std::set<int> exitCodes;          // .It N lines under EXIT STATUS
};

ManPage readManPage() {
  std::ifstream in(RAZIZED_MAN_PAGE);
  std::stringstream all;
  all << in.rdbuf();
  static const std::regex FLAG("\\bFl\\s+(-?[A-Za-z0-9][A-Za-z0-9-]*)");
  static const std::regex LONG_IN_TEXT("(^|[^A-Za-z0-9-])(--[a-z0-9][a-z0-9-]*)");
  static const std::regex COMMAND_ITEM("\\.It Cm ([a-z][a-z0-9-]*)\\b.*");
  static const std::regex CODE_ITEM("\\.It ([0-9]+)");
  ManPage page;
  std::string section;
  std::string subsection;
  for (const std::string& line : lines(all.str())) {
    if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
    if (line.rfind(".Sh ", 0) == 0) {
      section = line.substr(4);
      subsection.clear();
    }
    if (line.rfind(".Ss ", 0) == 0) subsection = line.substr(4);
    std::smatch match;
    if (line.rfind(".It ", 0) == 0) {
      for (std::sregex_iterator it(line.begin(), line.end(), FLAG), end; it != end; ++it) {
        page.described.insert("-" + (*it)[1].str());
      }
    }
    for (std::sregex_iterator it(line.begin(), line.end(), FLAG), end; it != end; ++it) {
      page.named.insert("-" + (*it)[1].str());
    }
    if (line[0] != '.') {
      for (std::sregex_iterator it(line.begin(), line.end(), LONG_IN_TEXT), end; it != end; ++it) {
        page.named.insert((*it)[2].str());
      }
    }
    if (subsection == "Commands" && std::regex_match(line, match, COMMAND_ITEM)) {
      page.commands.insert(match[1]);
    }
    if (section == "EXIT STATUS" && std::regex_match(line, match, CODE_ITEM)) {
      page.exitCodes.insert(std::stoi(match[1]));
    }
  }
  return page;
}

std::string commandName(const std::string& name) {
  return name.empty() ? "razized" : "razized " + name;
}

class ManPageAndHelp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    commands_ = new std::map<std::string, Help>(everyCommand());
    page_ = new ManPage(readManPage());
  }
  static void TearDownTestSuite() {
    delete commands_;
    delete page_;
  }
  static std::map<std::string, Help>* commands_;
  static ManPage* page_;
};

std::map<std::string, Help>* ManPageAndHelp::commands_ = nullptr;
ManPage* ManPageAndHelp::page_ = nullptr;

TEST_F(ManPageAndHelp, TheHelpIsReadWhole) {
  // The readers find what is surely there, so the comparisons below compare something.
  ASSERT_TRUE(commands_->count(""));
  ASSERT_TRUE(commands_->count("serve"));
  EXPECT_TRUE(commands_->at("").options.count("--dropfile"));
  EXPECT_TRUE(commands_->at("").options.count("-D"));
  EXPECT_TRUE(commands_->at("serve").options.count("--port"));
  EXPECT_TRUE(page_->described.count("--data"));
  EXPECT_TRUE(page_->commands.count("serve"));
  EXPECT_TRUE(page_->exitCodes.count(0));
}

TEST_F(ManPageAndHelp, EveryOptionOfEveryCommandIsDescribed) {
  for (const auto& [name, help] : *commands_) {
    for (const std::string& option : help.options) {
      EXPECT_TRUE(page_->described.count(option))
          << commandName(name) << " " << option
          << " is not described in packaging/razized.1 (add an .It Fl line for it)";
    }
  }
}

TEST_F(ManPageAndHelp, ThePageNamesNoOptionTheProgramLacks) {
  std::set<std::string> all;
  for (const auto& [name, help] : *commands_) all.insert(help.options.begin(), help.options.end());
  for (const std::string& option : page_->named) {
    EXPECT_TRUE(all.count(option))
        << "the man page names " << option << ", which no command's --help lists";
  }
}

TEST_F(ManPageAndHelp, EveryCommandIsDescribedAndNoOther) {
  std::set<std::string> words;
  for (const auto& [name, help] : *commands_) {
    for (const std::string& sub : help.commands) {
      words.insert(sub);
      EXPECT_TRUE(page_->commands.count(sub))
          << commandName(name) << " " << sub
          << " is not described under Commands in packaging/razized.1 (add an .It Cm line)";
    }
  }
  for (const std::string& described : page_->commands) {
    EXPECT_TRUE(words.count(described))
        << "the man page describes a command " << described << " that the program does not have";
  }
}

TEST_F(ManPageAndHelp, EveryCommandListsItsExitCodesAndThePageHasExactlyThose) {
  std::set<int> all;
  for (const auto& [name, help] : *commands_) {
    EXPECT_FALSE(help.exitCodes.empty()) << commandName(name) << " --help lists no exit codes";
    for (int code : help.exitCodes) {
      all.insert(code);
      EXPECT_TRUE(page_->exitCodes.count(code))
          << "exit code " << code << " of " << commandName(name)
          << " is not under EXIT STATUS in packaging/razized.1";
    }
  }
  for (int code : page_->exitCodes) {
    EXPECT_TRUE(all.count(code)) << "the man page lists exit code " << code
                                 << ", which no command's --help gives";
  }
}

}  // namespace
