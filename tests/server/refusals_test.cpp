// The refusal log on a virtual clock: what is logged at once, what is counted, when the counts
// are said, and how many lines a flood can make.
#include "server/refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace razized {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const RefusalLog::Clock::time_point T0{};
const std::string BUSY = "all 2 nodes are busy";

TEST(RefusalLog, FirstCallIsSaidAtOnceTheRestOnceTheWindowEnds) {
  RefusalLog log(seconds(60), 16);
  EXPECT_EQ(log.refused("192.0.2.7", "192.0.2.7:4000", BUSY, T0),
            "call from 192.0.2.7:4000 refused: all 2 nodes are busy");
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(
        log.refused("192.0.2.7", "192.0.2.7:" + std::to_string(4000 + i), BUSY, T0 + seconds(i)),
        "");
  }
  EXPECT_EQ(log.nextDue(), T0 + seconds(60));
  EXPECT_TRUE(log.due(T0 + seconds(59)).empty());
  EXPECT_EQ(log.due(T0 + seconds(60)),
            std::vector<std::string>{
                "192.0.2.7: 9 more calls refused in the last 60 s (all 2 nodes are busy)"});
  // Nothing more came: the next window ends quietly, and then nothing is open.
  EXPECT_TRUE(log.due(T0 + seconds(120)).empty());
  EXPECT_EQ(log.nextDue(), std::nullopt);
  EXPECT_NE(log.refused("192.0.2.7", "192.0.2.7:5000", BUSY, T0 + seconds(121)), "");
}

TEST(RefusalLog, AFloodWritesOneLineAWindowAndEveryCallIsCounted) {
  RefusalLog log(seconds(60), 16);
  int lines = 0;
  int counted = 0;
  auto take = [&](const std::string& line) {
    if (line.empty()) return;
    ++lines;
    size_t more = line.find(" more call");
    counted += more == std::string::npos ? 1 : std::stoi(line.substr(line.find(": ") + 2));
  };
  // Ten calls a second for ten minutes.
  for (int tenth = 0; tenth < 6000; ++tenth) {
    auto now = T0 + milliseconds(100 * tenth);
    for (const std::string& line : log.due(now)) take(line);
    take(log.refused("198.51.100.1", "198.51.100.1:1", BUSY, now));
  }
  for (const std::string& line : log.due(T0 + seconds(3600))) take(line);
  EXPECT_EQ(counted, 6000);
  EXPECT_LE(lines, 11);
}

TEST(RefusalLog, CountsStillOpenAreSaidWhenTheServerStops) {
  RefusalLog log(seconds(60), 16);
  log.refused("192.0.2.1", "192.0.2.1:1", BUSY, T0);
  log.refused("192.0.2.1", "192.0.2.1:2", BUSY, T0 + seconds(1));
  log.refused("192.0.2.2", "192.0.2.2:1", BUSY, T0 + seconds(2));
  EXPECT_EQ(log.finish(), std::vector<std::string>{"192.0.2.1: 1 more call refused in the last "
                                                   "60 s (all 2 nodes are busy)"});
  EXPECT_EQ(log.nextDue(), std::nullopt);
}

TEST(RefusalLog, EachAddressHasItsOwnWindow) {
  RefusalLog log(seconds(60), 16);
  EXPECT_NE(log.refused("192.0.2.1", "192.0.2.1:1", BUSY, T0), "");
  EXPECT_NE(log.refused("192.0.2.2", "192.0.2.2:1", BUSY, T0 + seconds(1)), "");
  EXPECT_EQ(
      log.refused("192.0.2.1", "192.0.2.1:2", "4 calls from 192.0.2.1 already", T0 + seconds(2)),
      "");
  EXPECT_EQ(log.due(T0 + seconds(61)),
            std::vector<std::string>{"192.0.2.1: 1 more call refused in the last 60 s (4 calls "
                                     "from 192.0.2.1 already)"});
}

TEST(RefusalLog, AddressesBeyondTheTableShareOneEntry) {
  RefusalLog log(milliseconds(500), 2);
  EXPECT_NE(log.refused("10.0.0.1", "10.0.0.1:1", BUSY, T0), "");
  EXPECT_NE(log.refused("10.0.0.2", "10.0.0.2:1", BUSY, T0), "");
  EXPECT_EQ(log.refused("10.0.0.3", "10.0.0.3:1", BUSY, T0),
            "call from 10.0.0.3:1 refused: " + BUSY);
  for (int i = 4; i < 100; ++i) {
    std::string address = "10.0.0." + std::to_string(i);
    EXPECT_EQ(log.refused(address, address + ":1", BUSY, T0), "");
  }
  EXPECT_EQ(log.due(T0 + milliseconds(500)),
            std::vector<std::string>{"other addresses: 96 more calls refused in the last 500 ms (" +
                                     BUSY + ")"});
}

}  // namespace
}  // namespace razized
