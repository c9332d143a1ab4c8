// Callers who attack the node: compressed input nobody agreed to, floods during an animation,
// bytes that are no key sent to hold the line open.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <string>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// What the door's process has held at most so far, in KiB (VmHWM); 0 when it is gone.
long peakKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(size);
  return out;
}

// Growth a node may show while it throws a flood away: a little over what it holds anyway.
constexpr long FLOOD_GROWTH_KIB = 16 * 1024;

std::unique_ptr<DoorProcess> doorAtTheMenu(DoorData& data, std::vector<std::string> extra = {}) {
  StartOptions options;
  options.args = data.args();
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  auto door = DoorProcess::onSocket(options);
  EXPECT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  return door;
}

// Shows the info screen of the first board; its fields fade in for four seconds.
void openTheInfoScreen(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  door.send("\r");
  ASSERT_TRUE(door.waitForText("alpha.example", SCREEN_MS)) << door.screen().text();
}

TEST(HostileCaller, ACompressionMarkerNobodyAgreedToInflatesNothing) {
  DoorData data;
  auto door = doorAtTheMenu(data);
  long before = peakKib(door->pid());
  ASSERT_GT(before, 0);
  openTheInfoScreen(*door);
  ASSERT_FALSE(HasFatalFailure());
  // IAC SB COMPRESS2 IAC SE, then 64 MiB of zeros deflated into some 64 KiB.
  door->sendRaw(std::string("\xff\xfa\x56\xff\xf0", 5) + deflated(std::string(64 << 20, '\0')));
  door->pump(500);
  ASSERT_TRUE(door->running());
  EXPECT_LT(peakKib(door->pid()) - before, FLOOD_GROWTH_KIB);
  door->hangUp();
  EXPECT_EQ(door->waitExit(2000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_NE(data.logText().find("COMPRESS2"), std::string::npos) << data.logText();
}

TEST(HostileCaller, AFloodDuringTheInfoScreenIsBoundedAndAHangUpEndsTheNodeAtOnce) {
  DoorData data;
  auto door = doorAtTheMenu(data);
  long before = peakKib(door->pid());
  openTheInfoScreen(*door);
  ASSERT_FALSE(HasFatalFailure());
  // While the fields fade in: 64 MiB of keys nobody will read.
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 64; ++i) door->sendRaw(chunk);
  EXPECT_LT(peakKib(door->pid()) - before, FLOOD_GROWTH_KIB);
  door->hangUp();
  EXPECT_EQ(door->waitExit(1000), std::optional<int>(EXIT_HUNG_UP));
  std::string log = data.logText();
  EXPECT_EQ(countOf(log, "dropped"), 1) << log;
}

struct NoKeyCase {
  const char* name;
  std::string wire;  // sent once a second
};

void PrintTo(const NoKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class NoKeyEverySecond : public ::testing::TestWithParam<NoKeyCase> {};

TEST_P(NoKeyEverySecond, DoesNotHoldTheNodePastTheIdleLimit) {
  DoorData data;
  auto door = doorAtTheMenu(data, {"--idle", "2"});
  bool closed = false;
  for (int second = 0; second < 8 && !closed; ++second) {
    door->sendRaw(GetParam().wire);
    door->pump(1000);
    closed = door->telnet()->closed();
  }
  EXPECT_TRUE(closed) << "still connected after 8 s";
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(EXIT_IDLE));
}

INSTANTIATE_TEST_SUITE_P(Bytes, NoKeyEverySecond,
                         ::testing::Values(NoKeyCase{"nul", std::string(1, '\0')},
                                           NoKeyCase{"iac_iac", "\xff\xff"},
                                           NoKeyCase{"nop", "\xff\xf1"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized::e2e
