// The sysop guide's blocks, run as written: the ENiGMA blocks' arguments and the Synchronet
// command lines, with the BBS's own placeholders and drop file filled in, start a visit that
// works.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// What ENiGMA writes for a telnet caller in either of its door modes.
const std::string ENIGMA_DOOR32 =
    "2\r\n-1\r\n115200\r\n\x03 Heart BBS \x03\r\n1\r\nAnn Example\r\nannex\r\n10\r\n546\r\n1\r\n"
    "2\r\n";
// The data directory the guide's blocks name; the test puts its own in its place.
const std::string GUIDE_DATA = "/enigma/doors/razized";

struct DoorBlock {
  std::string menu;  // the name the block gives its menu entry
  std::string io;
  std::vector<std::string> args;
};

// Every ```hjson block of the guide that configures an abracadabra door.
std::vector<DoorBlock> enigmaDoorBlocks() {
  std::string guide = readFile(std::string(RAZIZED_SOURCE_DIR) + "/docs/sysop.md");
  std::vector<DoorBlock> blocks;
  const std::string open = "```hjson\n";
  for (size_t at = guide.find(open); at != std::string::npos; at = guide.find(open, at)) {
    at += open.size();
    std::string block = guide.substr(at, guide.find("```", at) - at);
    if (block.find("module: abracadabra") == std::string::npos) continue;
    DoorBlock door;
    std::smatch name;
    if (std::regex_search(block, name, std::regex("^\\s*(\\w+): \\{"))) door.menu = name[1];
    std::smatch io;
    if (std::regex_search(block, io, std::regex("io: (\\w+)"))) door.io = io[1];
    size_t argsAt = block.find("args: [");
    std::string args = block.substr(argsAt, block.find(']', argsAt) - argsAt);
    std::regex quoted("\"([^\"]*)\"");
    for (std::sregex_iterator it(args.begin(), args.end(), quoted), end; it != end; ++it) {
      door.args.push_back((*it)[1]);
    }
    blocks.push_back(door);
  }
  return blocks;
}

// Both blocks can stand in one menu file: each has a name of its own, and each name is one that
// a submit entry of the guide leads to.
TEST(SysopGuide, EnigmaBlocksHaveMenuNamesOfTheirOwn) {
  std::vector<DoorBlock> blocks = enigmaDoorBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_FALSE(blocks[0].menu.empty());
  EXPECT_NE(blocks[0].menu, blocks[1].menu);
  std::string guide = readFile(std::string(RAZIZED_SOURCE_DIR) + "/docs/sysop.md");
  for (const DoorBlock& block : blocks) {
    EXPECT_NE(guide.find("action: @menu:" + block.menu + "\n"), std::string::npos) << block.menu;
  }
}

TEST(SysopGuide, EnigmaBlocksStartAVisitAsWritten) {
  std::vector<DoorBlock> blocks = enigmaDoorBlocks();
  ASSERT_EQ(blocks.size(), 2u) << "one block for io: stdio, one for io: socket";
  for (const DoorBlock& block : blocks) {
    SCOPED_TRACE("io: " + block.io);
    DoorData data;
    std::string dropFile = data.dir.path() + "/DOOR32.SYS";
    writeFile(dropFile, ENIGMA_DOOR32);
    StartOptions options;
    for (std::string arg : block.args) {
      if (arg == "{dropFilePath}") arg = dropFile;
      if (arg.rfind(GUIDE_DATA, 0) == 0) arg = data.dir.path() + arg.substr(GUIDE_DATA.size());
      options.args.push_back(arg);
    }
    ASSERT_TRUE(block.io == "stdio" || block.io == "socket") << block.io;
    auto door =
        block.io == "stdio" ? DoorProcess::inPty(options) : DoorProcess::dialingBack(options);
    ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->output();
    leave(*door);
    EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
    std::string log = readFile(data.dir.path() + "/razized.log");
    EXPECT_NE(log.find("node 2: caller: annex"), std::string::npos) << log;
    EXPECT_NE(log.find("(exit 0)"), std::string::npos) << log;
  }
}

std::string guideSection(const std::string& title) {
  std::string guide = readFile(std::string(RAZIZED_SOURCE_DIR) + "/docs/sysop.md");
  size_t at = guide.find("\n## " + title + "\n");
  if (at == std::string::npos) return "";
  size_t end = guide.find("\n## ", at + 1);
  return guide.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every command line the Synchronet section gives, in its order: each `...` span that runs
// razized, the line ends of the text taken for spaces.
std::vector<std::string> synchronetCommandLines() {
  std::string section = guideSection("Synchronet");
  for (char& c : section) {
    if (c == '\n') c = ' ';
  }
  std::vector<std::string> lines;
  std::regex span("`(/opt/razized/razized [^`]*)`");
  for (std::sregex_iterator it(section.begin(), section.end(), span), end; it != end; ++it) {
    lines.push_back((*it)[1]);
  }
  return lines;
}

// DOOR32.SYS as Synchronet 3.22 writes it for a socket door: the passthru socket's handle.
const std::string SYNCHRONET_DOOR32 =
    "2\r\n3\r\n38400\r\nSynchronet BBS for Linux  Version 3.22a\r\n1\r\nReal "
    "Name\r\nsyncer\r\n50\r\n"
    "60\r\n1\r\n4\r\n";

TEST(SysopGuide, SynchronetCommandLinesFitSCFGAndStartAVisitAsWritten) {
  std::vector<std::string> lines = synchronetCommandLines();
  ASSERT_EQ(lines.size(), 4u) << "Socket, Standard, and the two without a drop file";
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // SCFG's Command Line field holds 100 characters and drops the rest.
    EXPECT_LE(line.size(), 100u);
    DoorData data;  // the Start-up Directory, where Synchronet starts the door
    writeFile(data.dir.path() + "/DOOR32.SYS", SYNCHRONET_DOOR32);
    StartOptions options;
    options.workDir = data.dir.path();
    std::istringstream words(line.substr(std::string("/opt/razized/razized ").size()));
    bool stdio = false;
    for (std::string word; words >> word;) {
      if (word == "%f") word = data.dir.path() + "/DOOR32.SYS";
      if (word == "%H") word = "3";
      if (word == "--stdio") stdio = true;
      options.args.push_back(word);
    }
    bool dropFile = line.find("-D %f") != std::string::npos;
    auto door = stdio ? DoorProcess::inPty(options) : DoorProcess::onPassthru(options);
    ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->output();
    leave(*door);
    EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
    std::string log = readFile(data.dir.path() + "/razized.log");
    EXPECT_NE(log.find(std::string("start: ") +
                       (stdio ? "standard input and output" : "socket of plain bytes")),
              std::string::npos)
        << log;
    if (dropFile) {
      EXPECT_NE(log.find("node 4: caller: syncer"), std::string::npos) << log;
    }
    EXPECT_NE(log.find("(exit 0)"), std::string::npos) << log;
  }
}

// The guide names SCFG's questions with the answers a door of UTF-8 callers needs.
TEST(SysopGuide, SynchronetTableAnswersSCFGsQuestions) {
  std::string section = guideSection("Synchronet");
  for (const char* row :
       {"| Translate Character Set | Yes", "| Use Real Names | No", "| Lowercase Filename | ",
        "| I/O Method | Socket", "| BBS Drop File Type | Mystic DOOR32.SYS"}) {
    EXPECT_NE(section.find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace razized::e2e
