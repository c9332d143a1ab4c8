// Which razized this is: --version and "razized version" print the project's version, and the
// log's start lines of a visit and of the server say the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// What the program printed for args, once it has ended with exit code 0.
std::string printed(const std::vector<std::string>& args) {
  StartOptions options;
  options.args = args;
  auto program = DoorProcess::inPty(options);
  EXPECT_EQ(program->waitExit(10000), std::optional<int>(0));
  EXPECT_TRUE(program->readToEnd(2000));
  return program->output();
}

// The line --version prints, without its line end.
std::string versionLine() {
  std::string text = printed({"--version"});
  return text.substr(0, text.find_first_of("\r\n"));
}

TEST(Version, FlagAndCommandPrintTheProjectVersionAndTheCheckout) {
  const std::regex expected(
      "razized " +
      std::regex_replace(std::string(RAZIZED_PROJECT_VERSION), std::regex("\\."), "\\.") +
      "( \\(git [A-Za-z0-9._+-]+\\))?\r\n");
  std::string flag = printed({"--version"});
  EXPECT_TRUE(std::regex_match(flag, expected)) << flag;
  EXPECT_EQ(printed({"version"}), flag);
}

TEST(Version, AVisitSaysItInTheStartLine) {
  DoorData data;
  StartOptions options;
  // Flag 0x2 clear: the door ends at once, after the start line.
  options.args = {"--stdio", "--flags",       "0",     "--charset", "cp437",
                  "--data",  data.dir.path(), "--log", data.log()};
  auto door = DoorProcess::inPty(options);
  EXPECT_EQ(door->waitExit(10000), std::optional<int>(0));
  std::string log = data.logText();
  EXPECT_NE(log.find("start: standard input and output, CP437, " + versionLine() + "\n"),
            std::string::npos)
      << log;
}

TEST(Version, TheServerSaysItInItsStartLine) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"serve", "--port", "0"});
  auto server = DoorProcess::inPty(options);
  bool listening = false;
  for (int i = 0; i < 1000 && !listening; ++i) {
    listening = data.logText().find("listening on") != std::string::npos;
    if (!listening) server->pump(10);
  }
  ASSERT_TRUE(listening) << data.logText();
  kill(server->pid(), SIGTERM);
  EXPECT_EQ(server->waitExit(10000), std::optional<int>(0));
  std::string log = data.logText();
  EXPECT_NE(log.find("serve: start: " + versionLine() + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace razized::e2e
