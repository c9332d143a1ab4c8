// Tests of the test support itself: the libvterm screen's colours and text, the scripted host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scripted_host.h"
#include "vt_screen.h"

namespace razized {
namespace {

TEST(VtScreenTest, AnsiColoursMapToPcNumbers) {
  const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI 30..37 / 40..47 in PC order
  VtScreen s;
  for (int a = 0; a < 8; ++a) {
    s.feedUtf8("\x1b[" + std::to_string(a + 1) + ";1H");
    for (int b = 0; b < 8; ++b) {
      s.feedUtf8("\x1b[0;3" + std::to_string(a) + ";4" + std::to_string(b) + "mx\x1b[1mX");
    }
  }
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(s.cell(2 * b + 1, a + 1), (Cell{U'x', pc[a], pc[b]})) << a << b;
      EXPECT_EQ(s.cell(2 * b + 2, a + 1), (Cell{U'X', pc[a] + 8, pc[b]})) << a << b;
    }
  }
}

TEST(VtScreenTest, DefaultsBrightCodesAndReverse) {
  VtScreen s;
  s.feedUtf8("d\x1b[1mb\x1b[0;94mB\x1b[0;31;42;7mr");
  EXPECT_EQ(s.cell(1, 1), (Cell{U'd', 7, 0}));
  EXPECT_EQ(s.cell(2, 1), (Cell{U'b', 15, 0}));
  EXPECT_EQ(s.cell(3, 1), (Cell{U'B', 9, 0}));
  EXPECT_EQ(s.cell(4, 1), (Cell{U'r', 2, 4}));
  EXPECT_EQ(s.cell(5, 1), (Cell{U' ', 7, 0}));
}

TEST(VtScreenTest, Cp437BytesShowAsTheirGlyphs) {
  VtScreen s;
  s.feedCp437("\x1b[2;3H\xB0\xEE\xFA\xC9\x07\x06z");
  EXPECT_EQ(s.rowText(2), "  \u2591\u03B5\u00B7\u2554z");
  EXPECT_EQ(s.cursor(), std::make_pair(8, 2));
}

TEST(VtScreenTest, KeepsTheWindowTitleBytesSet) {
  VtScreen s;
  EXPECT_EQ(s.title(), "");
  s.feedUtf8(
      "a\x1b]2;Owned\x07"
      "b");
  EXPECT_EQ(s.title(), "Owned");
  EXPECT_EQ(s.rowText(1), "ab");
}

TEST(VtScreenTest, TextTrimsRowsAndJoinsThem) {
  VtScreen s(3, 10);
  s.feedUtf8("ab   \x1b[3;4Hc");
  EXPECT_EQ(s.rowText(1), "ab");
  EXPECT_EQ(s.text(), "ab\n\n   c");
  EXPECT_THROW(s.cell(11, 1), std::out_of_range);
  EXPECT_THROW(s.cell(1, 0), std::out_of_range);
}

TEST(ScriptedHostTest, TimedActionsRunInTheDelayThatReachesTheirTime) {
  ScriptedHost h;
  std::vector<uint64_t> ran;
  h.atTime(150, [&] { ran.push_back(h.now()); }).atTime(100, [&] { ran.push_back(h.now()); });
  h.delay(99);
  EXPECT_TRUE(ran.empty());
  h.delay(60);
  EXPECT_EQ(ran, (std::vector<uint64_t>{159, 159}));
  h.delay(1000);
  EXPECT_EQ(ran.size(), 2u);
}

TEST(ScriptedHostTest, ScriptReplaysInOrder) {
  ScriptedHost h;
  int calls = 0;
  h.type("ab").emptyPolls(2).call([&] { ++calls; }).type("c");
  std::string got;
  for (int i = 0; i < 6; ++i) got += static_cast<char>('0' + (h.peekKey() == 0 ? 0 : 1));
  EXPECT_EQ(got, "110010");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(h.polls(), 6u);
  EXPECT_TRUE(h.scriptDone());
}

int16_t lastCode = 0;
int16_t takeUp(int16_t code) {
  lastCode = code;
  return code == 0x4800 ? 1 : 0;
}

TEST(ScriptedHostTest, LocalKeysGoToTheInstalledHandler) {
  ScriptedHost h;
  h.localKey(0x4800).localKey(0x4900);
  EXPECT_THROW(h.peekKey(), std::logic_error);  // no handler yet
  ScriptedHost g;
  g.installHandler(HANDLER_LOCAL_KEY, takeUp);
  g.localKey(0x4800).localKey(0x4900).type("x");
  EXPECT_EQ(g.peekKey(), 'x');
  EXPECT_EQ(g.localKeyResults(), (std::vector<int16_t>{1, 0}));
  EXPECT_EQ(lastCode, 0x4900);
}

TEST(ScriptedHostTest, HangsUpAfterTheScriptRunsDry) {
  ScriptedHost h;
  h.type("k");
  EXPECT_EQ(h.peekKey(), 'k');
  uint64_t empty = 0;
  try {
    for (;;) {
      ASSERT_EQ(h.peekKey(), 0);
      ++empty;
    }
  } catch (const RunEnded& e) {
    EXPECT_EQ(e.reason, RunEnd::HungUp);
  }
  EXPECT_EQ(empty + 1, ScriptedHost::HANG_UP_POLLS);
  EXPECT_TRUE(h.hungUp());
}

TEST(ScriptedHostTest, InputFieldCopiesAtMostTheLimitAndRecordsTheCall) {
  ScriptedHost h;
  h.write("\x1b[11;19H");
  h.answer("abcdefgh");
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  h.inputField(buffer, 5, FIELD_PLAIN);
  EXPECT_STREQ(buffer, "abcde");
  auto fields = h.eventsOf(HostEvent::InputField);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].value, 5);
  EXPECT_EQ(fields[0].flags, FIELD_PLAIN);
  EXPECT_EQ(fields[0].cursor, std::make_pair(19, 11));
  EXPECT_THROW(h.inputField(buffer, 5, FIELD_PLAIN), RunEnded);
  EXPECT_TRUE(h.hungUp());
}

TEST(ScriptedHostTest, RecordsCallsOnAVirtualClock) {
  ScriptedHost h;
  h.setBackdrop("RAZIZED", "\x1b[24;1Hbackdrop");
  h.write("hi");
  h.delay(50);
  h.showFile("RAZIZED", "");
  h.delay(300);
  h.write("\x1b[24;3H");
  h.clearToEol();
  h.menuFunction(20, "ON /Q");
  h.log("a line");
  const auto& ev = h.events();
  ASSERT_EQ(ev.size(), 8u);
  EXPECT_EQ(ev[2].kind, HostEvent::ShowFile);
  EXPECT_EQ(ev[2].timeMs, 50u);
  EXPECT_EQ(ev[4].timeMs, 350u);
  EXPECT_EQ(ev[6].value, 20);
  EXPECT_EQ(ev[6].text, "ON /Q");
  EXPECT_EQ(h.now(), 350u);
  EXPECT_EQ(h.output(), "hi\x1b[24;3H\x1b[K");
  EXPECT_EQ(h.outputSince(3), "\x1b[24;3H\x1b[K");
  EXPECT_EQ(h.screen().rowText(1), "hi");
  EXPECT_EQ(h.screen().rowText(24), "ba");
  EXPECT_EQ(h.logLines(), std::vector<std::string>{"a line"});
  EXPECT_EQ(h.shownFiles(), std::vector<std::string>{"RAZIZED"});
}

TEST(ScriptedHostTest, EachHostHasItsOwnDirectoryRemovedAfterwards) {
  std::string path;
  {
    ScriptedHost a, b;
    EXPECT_NE(a.directory(), b.directory());
    EXPECT_EQ(a.callerRecord().flags, CALLER_FLAG_DOOR);
    path = a.directory();
    std::filesystem::create_directory(path + "/locked");
    std::ofstream(path + "/locked/file") << "x";
    ::chmod((path + "/locked").c_str(), 0);
    ::chmod(path.c_str(), 0500);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace razized
