// The ENiGMA blocks of the sysop guide, run as written: their arguments, with ENiGMA's own
// placeholders and drop file filled in, start a visit that works.
#include <gtest/gtest.h>

#include <regex>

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

}  // namespace
}  // namespace razized::e2e
