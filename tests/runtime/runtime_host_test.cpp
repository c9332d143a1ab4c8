// The real host on a scripted line: when output goes out, how long polls wait, control bytes,
// the line editor, the idle and time limits, hang-ups, local keys and screen files.
#include "runtime/runtime_host.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "bytes.h"
#include "door_fixture.h"
#include "history/history.h"
#include "scripted_host.h"
#include "term/keys.h"
#include "test_line.h"

namespace razized {
namespace {

// The door's first output hides the cursor (it is shown only in a field).
const std::string HIDE_CURSOR = "\x1b[?25l";

constexpr int64_t START = 1'000'000;  // the fake line's clock when a test begins
int64_t at(int64_t ms) {
  return START + ms * 1000;
}

// What the door's local key handler was given.
std::vector<int16_t> handedKeys;
int16_t recordingHandler(int16_t code) {
  handedKeys.push_back(code);
  return 1;
}
int16_t refusingHandler(int16_t) {
  return 0;
}

class RuntimeHostTest : public ::testing::Test {
 protected:
  void SetUp() override { handedKeys.clear(); }
  void TearDown() override { bindHost(nullptr); }

  RuntimeHost& makeHost(HostSettings settings = {}) {
    std::string error;
    logger.open(dir.path() + "/razized.log", error);
    if (settings.directory.empty()) settings.directory = dir.path();
    host = std::make_unique<RuntimeHost>(line, settings, logger);
    return *host;
  }
  std::string logText() const {
    std::ifstream in(dir.path() + "/razized.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  RunEnd endOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunEnded& ended) {
      return ended.reason;
    }
    ADD_FAILURE() << "the run did not end";
    return RunEnd::Returned;
  }
  // Polls like the door's menu until a key comes (or the run ends).
  uint8_t pollUntilKey(int maxPolls = 100000) {
    for (int i = 0; i < maxPolls; ++i) {
      if (uint8_t key = host->peekKey()) return key;
    }
    return 0;
  }

  TempDir dir;
  TestLine line;
  Logger logger{1};
  std::unique_ptr<RuntimeHost> host;
};

// Output policy.

TEST_F(RuntimeHostTest, PrintsAreKeptUntilAPollWouldWaitThenGoOutInOneWrite) {
  RuntimeHost& h = makeHost();
  h.write("\x1b[2J");
  h.write("page ");
  h.write("text");
  EXPECT_TRUE(line.sent().empty());
  // The first empty poll returns at once and keeps the output: the door may draw more.
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_TRUE(line.sent().empty());
  EXPECT_EQ(line.nowMicros(), START);
  h.write(" highlight");
  EXPECT_EQ(h.peekKey(), 0);
  ASSERT_EQ(line.sent().size(), 1u);
  EXPECT_EQ(line.sent()[0].bytes, HIDE_CURSOR + "\x1b[2Jpage text highlight");
  EXPECT_EQ(line.sent()[0].atMicros, START);  // before the poll waited
  // Nothing new: the next empty poll waits at once.
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(line.sent().size(), 1u);
}

TEST_F(RuntimeHostTest, PollWithInputWaitingSendsNothingYet) {
  line.arrive(START, "ab");
  RuntimeHost& h = makeHost();
  h.write("x");
  EXPECT_EQ(h.peekKey(), 'a');
  EXPECT_TRUE(line.sent().empty());
}

TEST_F(RuntimeHostTest, EachAnimationFrameGoesOutBeforeItsDelay) {
  RuntimeHost& h = makeHost();
  h.write("frame1");
  h.delay(100);
  h.write("frame2");
  h.delay(300);
  ASSERT_EQ(line.sent().size(), 2u);
  EXPECT_EQ(line.sent()[0].bytes, HIDE_CURSOR + "frame1");
  EXPECT_EQ(line.sent()[0].atMicros, at(0));
  EXPECT_EQ(line.sent()[1].bytes, "frame2");
  EXPECT_EQ(line.sent()[1].atMicros, at(100));
  EXPECT_EQ(line.nowMicros(), at(400));
}

TEST_F(RuntimeHostTest, DelayKeepsInputThatArrivesAndLastsItsTime) {
  line.arrive(at(30), "k").arrive(at(60), "\x1b[A");
  RuntimeHost& h = makeHost();
  h.delay(100);
  EXPECT_EQ(line.nowMicros(), at(100));
  EXPECT_EQ(h.peekKey(), 'k');
  EXPECT_EQ(h.peekKey(), 0x1B);
  EXPECT_EQ(h.peekKey(), '[');
  EXPECT_EQ(h.peekKey(), 'A');
}

TEST_F(RuntimeHostTest, HangUpDuringADelayEndsTheRun) {
  line.hangUpAt(at(40));
  RuntimeHost& h = makeHost();
  EXPECT_EQ(endOf([&] { h.delay(1000); }), RunEnd::HungUp);
  EXPECT_EQ(line.nowMicros(), at(40));
  EXPECT_NE(logText().find("hung up"), std::string::npos);
}

TEST_F(RuntimeHostTest, FailedWriteMeansTheCallerIsGone) {
  RuntimeHost& h = makeHost();
  line.failSends();
  h.write("anything");
  EXPECT_EQ(endOf([&] {
              h.peekKey();
              h.peekKey();
            }),
            RunEnd::HungUp);
}

TEST_F(RuntimeHostTest, StopSignalEndsTheRunAtTheNextService) {
  RuntimeHost& h = makeHost();
  line.setStopSignal(SIGTERM);
  EXPECT_EQ(endOf([&] { h.write("x"); }), RunEnd::HungUp);
  EXPECT_NE(logText().find("stopped by SIGTERM"), std::string::npos);
}

struct CharsetCase {
  const char* name;
  bool utf8;
  std::string door;
  std::string wire;
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.door) << "]";
}

class RuntimeHostCharset : public RuntimeHostTest,
                           public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(RuntimeHostCharset, OutputIsTranslatedOnlyForUtf8Callers) {
  HostSettings settings;
  settings.utf8 = GetParam().utf8;
  RuntimeHost& h = makeHost(settings);
  h.write(GetParam().door);
  h.peekKey();
  h.peekKey();
  EXPECT_EQ(line.allSent(), HIDE_CURSOR + GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Output, RuntimeHostCharset,
                         ::testing::Values(
                             // Box drawing, a full block and the menu's epsilon; the escape
                             // sequence and the bell pass unchanged.
                             CharsetCase{"utf8", true, "\xc4\x1b[1;31m\xdb\xee\x07",
                                         "\xe2\x94\x80\x1b[1;31m\xe2\x96\x88\xce\xb5\x07"},
                             CharsetCase{"cp437", false, "\xc4\x1b[1;31m\xdb\xee\x07",
                                         "\xc4\x1b[1;31m\xdb\xee\x07"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Control bytes.

TEST_F(RuntimeHostTest, TabOfTheFormatShowsWhatCameBeforeAndWaitsForAnyKey) {
  line.arrive(at(2000), "k").arrive(at(2001), "z");
  RuntimeHost& h = makeHost();
  bindHost(&h);
  hostPrint("fields\tafter");
  EXPECT_GE(line.nowMicros(), at(2000));
  ASSERT_FALSE(line.sent().empty());
  EXPECT_EQ(line.sent()[0].bytes, HIDE_CURSOR + "fields");
  EXPECT_EQ(line.sent()[0].atMicros, at(0));
  h.flush();
  EXPECT_EQ(line.allSent(), HIDE_CURSOR + "fieldsafter");  // the tab itself is never sent
  EXPECT_EQ(pollUntilKey(200), 'z');                       // the key that went on was consumed
}

TEST_F(RuntimeHostTest, TabConsumesACursorKeyWhole) {
  line.arrive(at(500), "\x1b[B").arrive(at(600), "q");
  RuntimeHost& h = makeHost();
  h.control(CONTROL_READ_SCREEN);
  EXPECT_EQ(pollUntilKey(200), 'q');
}

// The key that ends the wait at a tab is one key, however its bytes come: a cursor or function
// key's sequence goes whole when its rest follows within a moment; ESC with another byte is the
// ESC key, and that byte a key of its own.
struct AnyKeyCase {
  const char* name;
  std::vector<std::pair<int64_t, std::string>> arrivals;  // ms, bytes
  uint8_t next;                                           // the key the door reads afterwards
};

void PrintTo(const AnyKeyCase& c, std::ostream* os) {
  *os << c.name << ":";
  for (const auto& [ms, bytes] : c.arrivals) *os << " " << ms << " ms [" << hexBytes(bytes) << "]";
}

class TabTakesOneKey : public RuntimeHostTest, public ::testing::WithParamInterface<AnyKeyCase> {};

TEST_P(TabTakesOneKey, AndLeavesTheNextOneForTheDoor) {
  for (const auto& [ms, bytes] : GetParam().arrivals) line.arrive(at(ms), bytes);
  RuntimeHost& h = makeHost();
  h.control(CONTROL_READ_SCREEN);
  EXPECT_EQ(pollUntilKey(2000), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabTakesOneKey,
    ::testing::Values(AnyKeyCase{"Letter", {{500, "kq"}}, 'q'},
                      AnyKeyCase{"CursorKey", {{500, "\x1b[Bq"}}, 'q'},
                      AnyKeyCase{"FunctionKey", {{500, "\x1bOP"}, {600, "q"}}, 'q'},
                      AnyKeyCase{"KeyWithParameters", {{500, "\x1b[1;5A"}, {600, "q"}}, 'q'},
                      AnyKeyCase{
                          "RestFollowsAtOnce", {{500, "\x1b"}, {520, "[1"}, {540, "1~q"}}, 'q'},
                      AnyKeyCase{"EscAndALetter", {{500, "\x1bx"}}, 'x'},
                      AnyKeyCase{"EscAlone", {{500, "\x1b"}, {900, "[A"}}, '['},
                      AnyKeyCase{"CutShort", {{500, "\x1b[1\rq"}}, '\r'}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, TabWaitEndsAtTheIdleLimit) {
  HostSettings settings;
  settings.idleSeconds = 3;
  RuntimeHost& h = makeHost(settings);
  bindHost(&h);
  EXPECT_EQ(endOf([&] { hostPrint("info\t"); }), RunEnd::Idle);
  EXPECT_EQ(line.nowMicros(), at(3000));
  EXPECT_NE(line.allSent().find(IDLE_NOTICE), std::string::npos);
}

// A TAB or 0x06 inside a printed argument (a board's text) is text: no wait, nothing dropped.
TEST_F(RuntimeHostTest, ControlBytesInAnArgumentAreTextNotCommands) {
  line.arrive(START, "k");
  RuntimeHost& h = makeHost();
  bindHost(&h);
  hostPrint("[%s]", "My\tBoard\x06");
  h.flush();
  EXPECT_EQ(line.nowMicros(), START);
  EXPECT_EQ(line.allSent(), HIDE_CURSOR + "[My\tBoard\x06]");
  EXPECT_EQ(h.peekKey(), 'k');  // the key typed ahead is still there
}

TEST_F(RuntimeHostTest, AckThrowsTypeAheadAwayAndIsNotSent) {
  line.arrive(START, "typed ahead");
  RuntimeHost& h = makeHost();
  h.delay(10);
  bindHost(&h);
  hostPrint(
      "\x07\x06"
      "form");
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(line.allSent(), HIDE_CURSOR +
                                "\x07"
                                "form");
}

// Poll waits.

// The waits of the line that had a timeout, in order: a look at the line (0) is no wait.
std::vector<int64_t> timedWaits(const TestLine& line) {
  std::vector<int64_t> waits;
  for (const auto& wait : line.waits()) {
    if (wait.timeoutMicros != 0) waits.push_back(wait.timeoutMicros);
  }
  return waits;
}

// After a key the door draws, polls once (the output kept), then waits in one call for the next
// thing that can happen: no short steps toward it.
TEST_F(RuntimeHostTest, AfterAKeyTheDoorWaitsInOneCallFromTheFirstEmptyPoll) {
  line.arrive(START, "a").arrive(at(1500), "b");
  RuntimeHost& h = makeHost();
  EXPECT_EQ(h.peekKey(), 'a');
  h.write("bar");
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(h.peekKey(), 'b');
  EXPECT_EQ(line.nowMicros(), at(1500));
  EXPECT_EQ(timedWaits(line), std::vector<int64_t>{SETTLE_MICROS});
  EXPECT_EQ(line.allSent(), HIDE_CURSOR + "bar");
  EXPECT_EQ(line.sent().back().atMicros, START);
}

TEST_F(RuntimeHostTest, LoneEscapeComesBackAfterAboutAQuarterSecond) {
  line.arrive(START, "\x1b");
  RuntimeHost& h = makeHost();
  bindHost(&h);
  EXPECT_EQ(readKey(), 0x1B);
  int64_t waited = line.nowMicros() - START;
  EXPECT_GE(waited, 150'000);
  EXPECT_LE(waited, 300'000);
  // The door's thousand polls were one wait.
  EXPECT_EQ(timedWaits(line), std::vector<int64_t>{ESC_WAIT_MICROS});
  // Afterwards the door waits for the end of the quiet spell, in one wait.
  h.peekKey();
  EXPECT_EQ(line.waits().back().timeoutMicros, SETTLE_MICROS - waited);
}

TEST_F(RuntimeHostTest, CursorKeyArrivingTogetherIsDecodedWithoutWaiting) {
  line.arrive(START, "\x1b[C");
  RuntimeHost& h = makeHost();
  bindHost(&h);
  EXPECT_EQ(readKey(), KEY_RIGHT);
  EXPECT_EQ(line.nowMicros(), START);
}

TEST_F(RuntimeHostTest, CursorKeySplitOnTheLineIsStillOneKey) {
  line.arrive(START, "\x1b").arrive(at(30), "[").arrive(at(35), "B");
  RuntimeHost& h = makeHost();
  bindHost(&h);
  EXPECT_EQ(readKey(), KEY_DOWN);
}

// The limits of a visit.

TEST_F(RuntimeHostTest, IdleLimitSendsOneNoticeAndEnds) {
  HostSettings settings;
  settings.idleSeconds = 1;
  RuntimeHost& h = makeHost(settings);
  h.write("menu");
  EXPECT_EQ(endOf([&] { pollUntilKey(); }), RunEnd::Idle);
  EXPECT_EQ(line.nowMicros() - START, 1'000'000);
  EXPECT_EQ(line.allSent(), HIDE_CURSOR + "menu" + std::string(IDLE_NOTICE));
  // An idle door does not wake in that second: one wait, to the limit.
  EXPECT_EQ(timedWaits(line), std::vector<int64_t>{1'000'000});
}

// After a key a door waits, one wait at a time, for the next thing that can happen: the end of
// the quiet spell (two seconds), the idle limit, the caller's time, or (with neither) a key
// however late.
struct SettledCase {
  const char* name;
  int idleSeconds;
  int64_t timeUpAtMs;          // -1: no time limit
  int64_t keyAtMs;             // -1: no key comes
  std::vector<int64_t> waits;  // every wait with a timeout after the key
  int64_t endMs;               // when the visit ends (or the key is handed over)
};

void PrintTo(const SettledCase& c, std::ostream* os) {
  *os << c.name;
}

class RuntimeHostSettled : public RuntimeHostTest,
                           public ::testing::WithParamInterface<SettledCase> {};

TEST_P(RuntimeHostSettled, WaitsForTheNextThingThatCanHappen) {
  const SettledCase& c = GetParam();
  HostSettings settings;
  settings.idleSeconds = c.idleSeconds;
  if (c.timeUpAtMs >= 0) settings.timeUpAtMicros = at(c.timeUpAtMs);
  line.arrive(START, "a");  // the last key before the quiet
  if (c.keyAtMs >= 0) line.arrive(at(c.keyAtMs), "k");
  makeHost(settings);
  EXPECT_EQ(pollUntilKey(), 'a');
  if (c.keyAtMs >= 0) {
    EXPECT_EQ(pollUntilKey(), 'k');
  } else {
    endOf([&] { pollUntilKey(); });
  }
  EXPECT_EQ(line.nowMicros(), at(c.endMs));
  EXPECT_EQ(timedWaits(line), c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RuntimeHostSettled,
    ::testing::Values(
        SettledCase{"idle_limit", 5, -1, -1, {2'000'000, 3'000'000}, 5000},
        SettledCase{"idle_limit_in_the_quiet_spell", 1, -1, -1, {1'000'000}, 1000},
        SettledCase{"time_limit", 0, 4000, -1, {2'000'000, 2'000'000}, 4000},
        SettledCase{"time_before_idle", 10, 4000, -1, {2'000'000, 2'000'000}, 4000},
        SettledCase{"idle_before_time", 3, 9000, -1, {2'000'000, 1'000'000}, 3000},
        SettledCase{"key_in_the_quiet_spell", 0, -1, 700, {2'000'000}, 700},
        SettledCase{"no_limit_late_key", 0, -1, 3'600'000, {2'000'000, WAIT_FOREVER}, 3'600'000}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, KeysPutOffTheIdleLimit) {
  HostSettings settings;
  settings.idleSeconds = 1;
  line.arrive(at(900), "a").arrive(at(1800), "b");
  makeHost(settings);
  EXPECT_EQ(pollUntilKey(), 'a');
  EXPECT_EQ(pollUntilKey(), 'b');
  EXPECT_EQ(endOf([&] { pollUntilKey(); }), RunEnd::Idle);
  EXPECT_GE(line.nowMicros(), at(2800));
}

// Bytes that are no key (a NUL, a 0xFF sent as IAC IAC) do not hold a node: one a second, and
// the idle limit still passes on time.
struct NoKeyCase {
  const char* name;
  bool utf8;
  std::string byte;
};

void PrintTo(const NoKeyCase& c, std::ostream* os) {
  *os << c.name << (c.utf8 ? ", UTF-8: [" : ", CP437: [") << hexBytes(c.byte) << "]";
}

class RuntimeHostNoKey : public RuntimeHostTest, public ::testing::WithParamInterface<NoKeyCase> {};

TEST_P(RuntimeHostNoKey, DoesNotPutOffTheIdleLimit) {
  HostSettings settings;
  settings.idleSeconds = 2;
  settings.utf8 = GetParam().utf8;
  for (int second = 1; second <= 5; ++second) line.arrive(at(second * 1000 - 100), GetParam().byte);
  RuntimeHost& h = makeHost(settings);
  // Polls like the door's menu, which acts on none of these bytes.
  EXPECT_EQ(endOf([&] {
              for (int i = 0; i < 100000; ++i) h.peekKey();
            }),
            RunEnd::Idle);
  EXPECT_EQ(line.nowMicros(), at(2000));
}

INSTANTIATE_TEST_SUITE_P(Bytes, RuntimeHostNoKey,
                         ::testing::Values(NoKeyCase{"nul", false, std::string(1, '\0')},
                                           NoKeyCase{"ff", false, "\xff"},
                                           NoKeyCase{"nul_utf8", true, std::string(1, '\0')},
                                           NoKeyCase{"ff_utf8", true, "\xff"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, NoKeyBytesDoNotPutOffTheIdleLimitInAField) {
  HostSettings settings;
  settings.idleSeconds = 2;
  for (int second = 1; second <= 5; ++second) {
    line.arrive(at(second * 1000 - 100), std::string(1, '\0'));
  }
  RuntimeHost& h = makeHost(settings);
  char buffer[26];
  EXPECT_EQ(endOf([&] { h.inputField(buffer, 25, FIELD_PLAIN); }), RunEnd::Idle);
  EXPECT_EQ(line.nowMicros(), at(2000));
}

TEST_F(RuntimeHostTest, ANulIsNoKeyThatEndsTheWaitAtATab) {
  HostSettings settings;
  settings.idleSeconds = 2;
  line.arrive(at(500), std::string(1, '\0'));
  RuntimeHost& h = makeHost(settings);
  EXPECT_EQ(endOf([&] {
              h.write("info");
              h.control(CONTROL_READ_SCREEN);
            }),
            RunEnd::Idle);
  EXPECT_EQ(line.nowMicros(), at(2000));
}

// A caller who floods: what is held for the door stays within its bound, whatever arrives.
TEST_F(RuntimeHostTest, FloodDuringADelayIsHeldToTheTypeAheadBound) {
  for (int i = 0; i < 256; ++i) line.arrive(at(10), std::string(4096, 'k'));
  RuntimeHost& h = makeHost();
  h.delay(100);
  EXPECT_FALSE(line.inputLeft());
  size_t keys = 0;
  while (h.peekKey() == 'k') ++keys;
  EXPECT_GT(keys, 0u);
  EXPECT_LE(keys, 8192u);
  std::string log = logText();
  size_t first = log.find("dropped");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("dropped", first + 1), std::string::npos) << "logged once: " << log;
}

// With keys waiting the host still looks at the line and the limits now and then.
struct WhileKeysWaitCase {
  const char* name;
  std::function<void(TestLine&, HostSettings&)> then;
  RunEnd end;
};

void PrintTo(const WhileKeysWaitCase& c, std::ostream* os) {
  *os << c.name;
}

class RuntimeHostKeysWaiting : public RuntimeHostTest,
                               public ::testing::WithParamInterface<WhileKeysWaitCase> {};

TEST_P(RuntimeHostKeysWaiting, NoticesTheEndOfTheVisit) {
  HostSettings settings;
  line.arrive(START, std::string(2000, 'k'));
  GetParam().then(line, settings);
  RuntimeHost& h = makeHost(settings);
  EXPECT_EQ(h.peekKey(), 'k');
  line.advance(1000);
  EXPECT_EQ(endOf([&] {
              for (int i = 0; i < 200; ++i) h.peekKey();
            }),
            GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RuntimeHostKeysWaiting,
    ::testing::Values(
        WhileKeysWaitCase{"hang_up", [](TestLine& l, HostSettings&) { l.hangUpAt(at(1)); },
                          RunEnd::HungUp},
        WhileKeysWaitCase{"time_up", [](TestLine&, HostSettings& s) { s.timeUpAtMicros = at(1); },
                          RunEnd::TimeUp}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, TimeUpSendsANoticeAndEnds) {
  HostSettings settings;
  settings.timeUpAtMicros = at(1500);
  makeHost(settings);
  EXPECT_EQ(endOf([&] { pollUntilKey(); }), RunEnd::TimeUp);
  EXPECT_NE(line.allSent().find(TIME_UP_NOTICE), std::string::npos);
  EXPECT_NE(logText().find("time ran out"), std::string::npos);
}

TEST_F(RuntimeHostTest, HangUpWhilePollingEndsTheRun) {
  line.hangUpAt(at(250));
  makeHost();
  EXPECT_EQ(endOf([&] { pollUntilKey(); }), RunEnd::HungUp);
  EXPECT_LE(line.nowMicros(), at(250));
}

// Input fields.

struct EnterCase {
  const char* name;
  std::string typed;
};

void PrintTo(const EnterCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.typed) << "]";
}

class RuntimeHostEnter : public RuntimeHostTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(RuntimeHostEnter, EachEnterVariantEndsTheFieldAndLeavesNothingBehind) {
  line.arrive(at(10), "Bob").arrive(at(20), GetParam().typed).arrive(at(30), "z");
  RuntimeHost& h = makeHost();
  char buffer[26] = "stale";
  h.inputField(buffer, 25, FIELD_PLAIN);
  EXPECT_STREQ(buffer, "Bob");
  EXPECT_EQ(line.allSent(), "Bob" + HIDE_CURSOR);
  EXPECT_EQ(pollUntilKey(200), 'z');
}

INSTANTIATE_TEST_SUITE_P(Enter, RuntimeHostEnter,
                         ::testing::Values(EnterCase{"cr", "\r"}, EnterCase{"lf", "\n"},
                                           EnterCase{"cr_lf", "\r\n"},
                                           EnterCase{"cr_nul", std::string("\r\0", 2)}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, CrLfSplitAcrossReadsIsOneEnter) {
  line.arrive(at(10), "x\r").arrive(at(50), "\nz");
  RuntimeHost& h = makeHost();
  char buffer[11];
  h.inputField(buffer, 10, FIELD_PLAIN);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(pollUntilKey(200), 'z');
}

TEST_F(RuntimeHostTest, FieldRingsTheBellAtItsLimitAndKeepsItsLength) {
  line.arrive(at(10), "abcd\r");
  RuntimeHost& h = makeHost();
  char buffer[4];
  h.inputField(buffer, 3, FIELD_PLAIN);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(line.allSent(), "abc\x07" + HIDE_CURSOR);
}

TEST_F(RuntimeHostTest, ControlAndEscapeBytesNeverReachTheField) {
  line.arrive(at(10),
              "a\x1b[Ab\x01\x1bOPc\x7f\x7f"
              "d\x0c\x1b\r");
  RuntimeHost& h = makeHost();
  char buffer[26];
  h.inputField(buffer, 25, FIELD_PLAIN);
  EXPECT_STREQ(buffer, "ad");
  for (char c : std::string(buffer)) EXPECT_GE(static_cast<uint8_t>(c), 0x20);
}

TEST_F(RuntimeHostTest, FieldWaitEndsAtTheIdleLimit) {
  HostSettings settings;
  settings.idleSeconds = 2;
  line.arrive(at(500), "ab");
  RuntimeHost& h = makeHost(settings);
  char buffer[26];
  EXPECT_EQ(endOf([&] { h.inputField(buffer, 25, FIELD_PLAIN); }), RunEnd::Idle);
  EXPECT_EQ(line.nowMicros(), at(2500));
}

TEST_F(RuntimeHostTest, FieldNoticesAHangUp) {
  line.arrive(at(10), "ab").hangUpAt(at(700));
  RuntimeHost& h = makeHost();
  char buffer[26];
  EXPECT_EQ(endOf([&] { h.inputField(buffer, 25, FIELD_PLAIN); }), RunEnd::HungUp);
}

// Input for the door's key reader.

TEST_F(RuntimeHostTest, Utf8InputReachesTheDoorAsCp437) {
  HostSettings settings;
  settings.utf8 = true;
  line.arrive(START, "\xc3\xa9\xe2\x94\x80").arrive(at(5), "\xf0\x9f\x98\x80x");
  RuntimeHost& h = makeHost(settings);
  EXPECT_EQ(h.peekKey(), 0x82);
  EXPECT_EQ(h.peekKey(), 0xC4);
  EXPECT_EQ(pollUntilKey(10), 'x');  // an emoji has no CP437 form: no key
}

// A CP437 line behind a BBS that turns the door's output into UTF-8 for a UTF-8 caller but
// passes the caller's keys through: a whole UTF-8 sequence is one character, any other byte is
// CP437.
struct Cp437KeysCase {
  const char* name;
  std::vector<std::pair<int64_t, std::string>> arrivals;  // (ms, bytes)
  std::vector<uint8_t> keys;
};

void PrintTo(const Cp437KeysCase& c, std::ostream* os) {
  *os << c.name;
}

class Cp437LineKeys : public RuntimeHostTest,
                      public ::testing::WithParamInterface<Cp437KeysCase> {};

TEST_P(Cp437LineKeys, ReachTheDoorAsCp437) {
  for (const auto& [ms, bytes] : GetParam().arrivals) line.arrive(at(ms), bytes);
  makeHost();
  for (uint8_t key : GetParam().keys) EXPECT_EQ(pollUntilKey(1000), key);
  // Nothing more comes until the idle limit ends the visit.
  EXPECT_EQ(endOf([&] { pollUntilKey(); }), RunEnd::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Cp437LineKeys,
    ::testing::Values(
        Cp437KeysCase{"utf8_e_acute", {{0, "\xc3\xa9x"}}, {0x82, 'x'}},
        Cp437KeysCase{"utf8_box_drawing", {{0, "\xe2\x94\x80"}}, {0xC4}},
        Cp437KeysCase{"utf8_without_cp437_form", {{0, "\xe2\x82\xac\xf0\x9f\x98\x80"}}, {'?', '?'}},
        Cp437KeysCase{"cp437_e_acute_alone", {{0, "\x82x"}}, {0x82, 'x'}},
        Cp437KeysCase{
            "cp437_blocks", {{0, "\xb0\xb1\xb2\xdb\xdbx"}}, {0xB0, 0xB1, 0xB2, 0xDB, 0xDB, 'x'}},
        Cp437KeysCase{"utf8_split_on_the_line", {{0, "\xc3"}, {10, "\xa9"}}, {0x82}},
        Cp437KeysCase{"lead_whose_rest_never_comes", {{0, "\xc3"}, {500, "x"}}, {0xC3, 'x'}}),
    [](const auto& p) { return std::string(p.param.name); });

// A field holds CP437 whatever the line: UTF-8 from a UTF-8 caller, and on a CP437 line UTF-8
// passed on by a BBS ('?' for what CP437 lacks) beside the line's own CP437 bytes.
struct FieldTypingCase {
  const char* name;
  bool utf8;
  std::string typed;
  std::string stored;
  std::string echoed;  // on the wire
};

void PrintTo(const FieldTypingCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldTyping : public RuntimeHostTest,
                    public ::testing::WithParamInterface<FieldTypingCase> {};

TEST_P(FieldTyping, StoresCp437AndEchoesInTheLinesCharset) {
  HostSettings settings;
  settings.utf8 = GetParam().utf8;
  line.arrive(at(10), GetParam().typed + "\r");
  RuntimeHost& h = makeHost(settings);
  char buffer[26];
  h.inputField(buffer, 25, FIELD_PLAIN);
  EXPECT_EQ(std::string(buffer), GetParam().stored);
  EXPECT_EQ(line.allSent(), GetParam().echoed + HIDE_CURSOR);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FieldTyping,
    ::testing::Values(FieldTypingCase{"utf8_caller", true, "Caf\xc3\xa9", "Caf\x82", "Caf\xc3\xa9"},
                      FieldTypingCase{"cp437_line", false, "Caf\xc3\xa9 \xe2\x82\xac \x82",
                                      "Caf\x82 ? \x82", "Caf\x82 ? \x82"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, TabOnACp437LineConsumesAUtf8CharacterWhole) {
  line.arrive(at(500), "\xe2\x94\x80").arrive(at(600), "q");
  RuntimeHost& h = makeHost();
  h.control(CONTROL_READ_SCREEN);
  EXPECT_EQ(pollUntilKey(200), 'q');
}

TEST_F(RuntimeHostTest, LocalKeysGoToTheDoorsHandler) {
  HostSettings settings;
  settings.localKeys = true;
  line.arrive(START, "\x1bOA\x1b[4~\x1bOPx");
  RuntimeHost& h = makeHost(settings);
  h.installHandler(HANDLER_LOCAL_KEY, recordingHandler);
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(h.peekKey(), 'x');
  EXPECT_EQ(handedKeys, (std::vector<int16_t>{KEY_UP, KEY_END, KEY_F1}));
}

TEST_F(RuntimeHostTest, LocalKeyTheHandlerRefusesPassesAsBytes) {
  HostSettings settings;
  settings.localKeys = true;
  line.arrive(START, "\x1bOA");
  RuntimeHost& h = makeHost(settings);
  h.installHandler(HANDLER_LOCAL_KEY, refusingHandler);
  EXPECT_EQ(h.peekKey(), 0x1B);
  EXPECT_EQ(h.peekKey(), 'O');
}

TEST_F(RuntimeHostTest, RemoteCallersKeysAreNeverTakenAsLocal) {
  line.arrive(START, "\x1bOA");
  RuntimeHost& h = makeHost();
  h.installHandler(HANDLER_LOCAL_KEY, recordingHandler);
  EXPECT_EQ(h.peekKey(), 0x1B);
  EXPECT_TRUE(handedKeys.empty());
}

// A local key whose sequence the terminal's write or the line split in two is still one key.
struct SplitLocalKeyCase {
  const char* name;
  const char* first;  // the first read
  const char* rest;   // the second read, a moment later
  int16_t code;
};

void PrintTo(const SplitLocalKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitLocalKey : public RuntimeHostTest,
                      public ::testing::WithParamInterface<SplitLocalKeyCase> {};

TEST_P(SplitLocalKey, IsStillOneKeyForTheHandler) {
  const SplitLocalKeyCase& c = GetParam();
  HostSettings settings;
  settings.localKeys = true;
  line.arrive(START, c.first).arrive(at(5), std::string(c.rest) + "x");
  RuntimeHost& h = makeHost(settings);
  h.installHandler(HANDLER_LOCAL_KEY, recordingHandler);
  EXPECT_EQ(pollUntilKey(), 'x') << "no byte of the sequence reaches the door";
  EXPECT_EQ(handedKeys, std::vector<int16_t>{c.code});
}

INSTANTIATE_TEST_SUITE_P(Splits, SplitLocalKey,
                         ::testing::Values(SplitLocalKeyCase{"AfterEsc", "\x1b", "OA", KEY_UP},
                                           SplitLocalKeyCase{"AfterO", "\x1bO", "P", KEY_F1},
                                           SplitLocalKeyCase{"InTheDigits", "\x1b[1", "1~", KEY_F1},
                                           SplitLocalKeyCase{"BeforeTilde", "\x1b[4", "~",
                                                             KEY_END}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RuntimeHostTest, ApplicationCursorKeyReachesTheDoorAsItsKeyCode) {
  HostSettings settings;
  settings.localKeys = true;
  line.arrive(START, "\x1bOB");
  RuntimeHost& h = makeHost(settings);
  bindHost(&h);
  resetKeyInput();
  h.installHandler(HANDLER_LOCAL_KEY, localKeyHook);
  EXPECT_EQ(readKey(), KEY_DOWN);
}

// Screens, menu functions and the log.

TEST_F(RuntimeHostTest, ScreenFileIsSentUpToItsEndOfFileMark) {
  std::ofstream(dir.path() + "/boardvwr.ans", std::ios::binary) << "\x1b[1;1Hmine\x1aSAUCE00";
  HostSettings settings;
  settings.screensDir = dir.path();
  RuntimeHost& h = makeHost(settings);
  h.showFile("BOARDVWR", "");
  h.flush();
  EXPECT_EQ(line.allSent(), HIDE_CURSOR + "\x1b[1;1Hmine");
}

TEST_F(RuntimeHostTest, MissingScreenFallsBackToTheBuiltInOne) {
  HostSettings settings;
  settings.screensDir = dir.path();
  RuntimeHost& h = makeHost(settings);
  h.showFile("RAZIZED", "");
  h.flush();
  EXPECT_FALSE(line.allSent().empty());
  EXPECT_EQ(line.allSent().find('\x1a'), std::string::npos);
}

TEST_F(RuntimeHostTest, ScreenNameCannotLeaveTheScreenFolder) {
  std::string screens = dir.path() + "/screens";
  ASSERT_EQ(mkdir(screens.c_str(), 0755), 0);
  std::ofstream(dir.path() + "/SECRET.ANS") << "secret";
  HostSettings settings;
  settings.screensDir = screens;
  RuntimeHost& h = makeHost(settings);
  h.showFile("../SECRET", "");
  h.showFile("/etc/passwd", "");
  h.flush();
  EXPECT_EQ(line.allSent(), "");
  EXPECT_NE(logText().find("no screen file ../SECRET"), std::string::npos);
}

// The door's start and end calls (function 20) do nothing here, so the sysop's log does not
// hear of them; a function this host lacks is named in words.
TEST_F(RuntimeHostTest, MenuFunctionsStayOutOfTheLogAndDoorLinesGoToItOnly) {
  RuntimeHost& h = makeHost();
  h.menuFunction(20, "OFF /Q");
  h.menuFunction(20, "ON /Q");
  h.menuFunction(7, "X");
  h.log("added board Byte\nHarbor");
  h.flush();
  EXPECT_EQ(line.allSent(), "");
  std::string log = logText();
  EXPECT_EQ(log.find("menu function 20"), std::string::npos) << log;
  EXPECT_EQ(log.find("/Q"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: the door asked for host function 7 (\"X\"), which razized does not "
                     "have; nothing was done\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("node 1: added board Byte?Harbor\n"), std::string::npos);
}

TEST_F(RuntimeHostTest, LiteralHostWritesEachPrintAndNeverWaits) {
  HostSettings settings;
  settings.literal = true;
  RuntimeHost& h = makeHost(settings);
  h.write("a");
  h.write("b");
  EXPECT_EQ(line.sent().size(), 2u);
  EXPECT_EQ(h.peekKey(), 0);
  for (const auto& wait : line.waits()) EXPECT_EQ(wait.timeoutMicros, 0);
}

// The list's history.

std::vector<Change> historyIn(const std::string& dir) {
  auto reader = History::openForReading(dir);
  EXPECT_TRUE(reader.ok()) << reader.error->message;
  if (!reader.ok() || reader.value == nullptr) return {};
  return reader.value->changes().value;
}

const std::array<std::string, FIELD_COUNT> LINES = {"Copper Lantern",
                                                    "4",
                                                    "bbs.copperlantern.example:23",
                                                    "33600",
                                                    "Synchronet",
                                                    "Lamplighter",
                                                    "Harbor Bend",
                                                    "24h",
                                                    "",
                                                    "New callers validated within a day"};

TEST_F(RuntimeHostTest, AChangeIsRecordedWithCallerAndNodeOnceTheCallerHasTheScreen) {
  HostSettings settings;
  settings.node = 7;
  settings.caller.name = "Jane Doe";
  RuntimeHost& h = makeHost(settings);
  int64_t before = std::time(nullptr);
  h.recordListChange(DoorChange::Deleted, LINES, {});
  h.write("the page redrawn");
  EXPECT_TRUE(historyIn(dir.path()).empty()) << "recorded before the caller had the page";
  EXPECT_EQ(h.peekKey(), 0);  // keeps the output, the door may draw more
  EXPECT_EQ(h.peekKey(), 0);  // sends it, then the history takes the change
  ASSERT_EQ(line.sent().size(), 1u);
  std::vector<Change> changes = historyIn(dir.path());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ChangeKind::Deleted);
  EXPECT_EQ(changes[0].actor, (Actor{7, "Jane Doe"}));
  EXPECT_GE(changes[0].at, before);
  EXPECT_LE(changes[0].at, static_cast<int64_t>(std::time(nullptr)));
  ASSERT_EQ(changes[0].boards.size(), 1u);
  EXPECT_EQ(changes[0].boards[0].board.fields, LINES);
}

TEST_F(RuntimeHostTest, AChangeSavedAsTheVisitIsStoppedIsRecordedAtTheEnd) {
  RuntimeHost& h = makeHost();
  line.setStopSignal(SIGTERM);
  h.recordListChange(DoorChange::Added, LINES, {});  // never ends the run
  EXPECT_EQ(endOf([&] { h.peekKey(); }), RunEnd::HungUp);
  h.finishHistory();
  std::vector<Change> changes = historyIn(dir.path());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ChangeKind::Added);
}

TEST_F(RuntimeHostTest, AHistoryThatCannotBeWrittenIsLoggedAndTheVisitGoesOn) {
  std::ofstream(dir.path() + "/razized.db") << "not a database\n";
  RuntimeHost& h = makeHost();
  h.recordListChange(DoorChange::Deleted, LINES, {});
  EXPECT_EQ(h.peekKey(), 0);
  EXPECT_EQ(h.peekKey(), 0);
  h.finishHistory();
  std::string log = logText();
  EXPECT_NE(log.find("deleted board \"Copper Lantern\" not recorded yet"), std::string::npos)
      << log;
  EXPECT_NE(
      log.find("deleted board \"Copper Lantern\" is gone from the list but not in the history"),
      std::string::npos)
      << log;
}

}  // namespace
}  // namespace razized

namespace razized {
namespace {

// Who may delete: the rules of --delete and --sysop on a real history.
class DeleteRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir.path() + "/RAZIZED.DAT") << listFileText(sampleBoards(3));
    auto opened = History::open(dir.path(), HistoryUse::Command);
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<History> history = std::move(opened.value);
    ASSERT_TRUE(history->recordImport(sysopActor(), 100, "old.csv", {sampleBoard(1)}).ok());
    ASSERT_TRUE(history->recordAdd(Actor{2, "Alice Smith"}, 200, sampleBoard(2)).ok());
    std::string error;
    logger.open(dir.path() + "/razized.log", error);
  }
  DeleteRight rightOf(const CallerRules& rules, const std::string& caller, bool sysop, int board) {
    HostSettings settings;
    settings.directory = dir.path();
    settings.caller.name = caller;
    settings.rules = rules;
    settings.callerIsSysop = sysop;
    RuntimeHost host(line, settings, logger);
    return host.mayDelete(sampleBoard(board).fields);
  }

  TempDir dir;
  TestLine line;
  Logger logger{1};
};

TEST_F(DeleteRightsTest, EachRuleForEachCaller) {
  CallerRules all, own, none;
  own.deleteRule = DeleteRule::Own;
  none.deleteRule = DeleteRule::None;
  struct Case {
    const char* what;
    const CallerRules& rules;
    std::string caller;
    bool sysop;
    int board;
    DeleteRight right;
  };
  const Case cases[] = {
      {"all: anyone, anything", all, "", false, 1, DeleteRight::Allowed},
      {"own: the caller who added it, any case", own, "alice SMITH", false, 2,
       DeleteRight::Allowed},
      {"own: another caller", own, "Bob", false, 2, DeleteRight::NotTheCallers},
      {"own: a caller without a name owns nothing", own, "", false, 2, DeleteRight::NotTheCallers},
      {"own: an imported board is the sysop's", own, sysopActor().name, false, 1,
       DeleteRight::NotTheCallers},
      {"own: a board the history never saw is the sysop's", own, "Alice Smith", false, 3,
       DeleteRight::NotTheCallers},
      {"own: the sysop deletes any", own, "Sysop", true, 3, DeleteRight::Allowed},
      {"none: no caller", none, "Alice Smith", false, 2, DeleteRight::SysopOnly},
      {"none: but the sysop", none, "Sysop", true, 2, DeleteRight::Allowed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rightOf(c.rules, c.caller, c.sysop, c.board), c.right) << c.what;
  }
}

TEST_F(DeleteRightsTest, ABoardTheCallerHasJustAddedIsTheirs) {
  CallerRules own;
  own.deleteRule = DeleteRule::Own;
  HostSettings settings;
  settings.directory = dir.path();
  settings.caller.name = "Carol";
  settings.rules = own;
  RuntimeHost host(line, settings, logger);
  BoardRecord added = sampleBoard(3);
  std::vector<std::string> lines(added.fields.begin(), added.fields.end());
  // Noted as it lands, not recorded yet: asking records it first.
  host.recordListChange(DoorChange::Added, lines, {});
  EXPECT_EQ(host.mayDelete(sampleBoard(3).fields), DeleteRight::Allowed);
}

}  // namespace
}  // namespace razized
