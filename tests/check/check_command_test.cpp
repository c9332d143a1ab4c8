// The check command's own parts: the list's boards as targets with their whole address lines,
// and the waits that --timeout gives.
#include "check/check_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "scripted_host.h"

namespace razized {
namespace {

class TempList : public ::testing::Test {
 protected:
  void write(const std::string& bytes) {
    std::ofstream(dir.file(LIST_FILE_NAME), std::ios::binary) << bytes;
  }
  TempDir dir;
  const std::string& dir_ = dir.path();
};

std::string record(const std::string& name, const std::string& address, const char* end = "\n") {
  std::string text;
  for (const std::string& line : {name, std::string("1"), address, std::string("33600"),
                                  std::string("Soft"), std::string("Sysop"), std::string("Town"),
                                  std::string("24h"), std::string("one"), std::string("two")}) {
    text += line + end;
  }
  return text;
}

TEST_F(TempList, TargetsHaveTheWholeAddressLineInListOrder) {
  // Longer than the door keeps of the field, with CR LF line ends, and a ragged last record.
  write(record("First", "telnet://bbs.example.org:2323", "\r\n") + record("Second", "555-0100") +
        "Third\n1\nlast.example.net:6400");
  std::vector<CheckTarget> targets;
  std::string error;
  ASSERT_TRUE(loadCheckTargets(dir_, targets, error)) << error;
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].position, 1);
  EXPECT_EQ(targets[0].board.fields[0], "First");
  EXPECT_EQ(targets[0].addressField, "telnet://bbs.example.org:2323");
  EXPECT_EQ(targets[1].position, 2);
  EXPECT_EQ(targets[1].addressField, "555-0100");
  EXPECT_EQ(targets[2].position, 3);
  EXPECT_EQ(targets[2].addressField, "last.example.net:6400");
}

TEST_F(TempList, AMissingListIsAnError) {
  std::vector<CheckTarget> targets;
  std::string error;
  EXPECT_FALSE(loadCheckTargets(dir_, targets, error));
  EXPECT_EQ(error, dir_ + "/RAZIZED.DAT: no such file");
}

TEST(CheckSettings, TheConnectTimeIsTwiceTheAnswerTime) {
  CheckOptions options;
  CheckSettings defaults = checkSettingsFor(options);
  EXPECT_EQ(defaults.answerTimeoutMicros, 5'000'000);
  EXPECT_EQ(defaults.connectTimeoutMicros, 10'000'000);
  EXPECT_EQ(defaults.jobs, 8);
  EXPECT_FALSE(defaults.allowPrivate);
  options.timeoutSeconds = 0.5;
  options.jobs = 3;
  options.allowPrivate = true;
  CheckSettings set = checkSettingsFor(options);
  EXPECT_EQ(set.answerTimeoutMicros, 500'000);
  EXPECT_EQ(set.connectTimeoutMicros, 1'000'000);
  EXPECT_EQ(set.jobs, 3);
  EXPECT_TRUE(set.allowPrivate);
}

}  // namespace
}  // namespace razized
