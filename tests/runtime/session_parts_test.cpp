// The smaller parts of a visit's setup: the poll quanta, the input queue's Enter rule, the local
// key table, the charset probe on a line, the log line and the shared options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bytes.h"
#include "runtime/charset_probe.h"
#include "runtime/door_options.h"
#include "runtime/input_queue.h"
#include "runtime/local_keys.h"
#include "runtime/logger.h"
#include "runtime/poll_policy.h"
#include "runtime/probe_exchange.h"
#include "scripted_host.h"
#include "term/keys.h"
#include "test_line.h"

namespace razized {
namespace {

// Poll quanta.

TEST(PollPolicy, WaitAfterAnEscapeSpansAboutAQuarterSecondThenIdles) {
  PollPolicy policy;
  int64_t now = 0;
  EXPECT_EQ(policy.quantumMicros(now), IDLE_QUANTUM_MICROS);
  policy.delivered(0x1B, now);
  int64_t waited = 0;
  for (int i = 0; i < ESC_WAIT_POLLS; ++i) {
    int64_t q = policy.quantumMicros(now);
    EXPECT_EQ(q, ESCAPE_QUANTUM_MICROS) << "poll " << i;
    waited += q;
    now += q;
    policy.emptyPoll();
  }
  EXPECT_GE(waited, 150'000);
  EXPECT_LE(waited, 300'000);
  // The door has given up on the sequence: back to the idle quantum.
  EXPECT_EQ(policy.quantumMicros(now), IDLE_QUANTUM_MICROS);
}

TEST(PollPolicy, AnyOtherByteClosesTheShortWait) {
  PollPolicy policy;
  policy.delivered(0x1B, 0);
  policy.delivered('[', 10);
  EXPECT_EQ(policy.quantumMicros(20), IDLE_QUANTUM_MICROS);
  policy.delivered(0x1B, 30);
  policy.reset();
  EXPECT_EQ(policy.quantumMicros(40), IDLE_QUANTUM_MICROS);
}

TEST(PollPolicy, ShortWaitEndsByTimeEvenIfTheDoorStopsCounting) {
  PollPolicy policy;
  policy.delivered(0x1B, 0);
  EXPECT_EQ(policy.quantumMicros(ESCAPE_OPEN_MICROS - 1), ESCAPE_QUANTUM_MICROS);
  EXPECT_EQ(policy.quantumMicros(ESCAPE_OPEN_MICROS), IDLE_QUANTUM_MICROS);
}

TEST(PollPolicy, DoorLeftAloneWaitsForTheNextByteWithoutATimer) {
  PollPolicy policy;
  policy.delivered('a', 0);
  EXPECT_EQ(policy.quantumMicros(SETTLE_MICROS - 1), IDLE_QUANTUM_MICROS);
  EXPECT_EQ(policy.quantumMicros(SETTLE_MICROS), WAIT_FOREVER);
  // A key brings the short quantum back, so a split cursor key still arrives whole.
  policy.delivered('[', SETTLE_MICROS + 10);
  EXPECT_EQ(policy.quantumMicros(SETTLE_MICROS + 20), IDLE_QUANTUM_MICROS);
}

// The input queue.

struct QueueCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string queued;
};

void PrintTo(const QueueCase& c, std::ostream* os) {
  *os << c.name;
}

class InputQueueEnter : public ::testing::TestWithParam<QueueCase> {};

TEST_P(InputQueueEnter, LfOrNulAfterCrIsDropped) {
  InputQueue queue;
  for (const auto& piece : GetParam().pieces) queue.push(piece);
  EXPECT_EQ(queue.peek(queue.size()), GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(Pieces, InputQueueEnter,
                         ::testing::Values(QueueCase{"cr_lf", {"a\r\nb"}, "a\rb"},
                                           QueueCase{"cr_nul", {std::string("a\r\0b", 4)}, "a\rb"},
                                           QueueCase{"split", {"a\r", "\nb"}, "a\rb"},
                                           QueueCase{"lone_lf_kept", {"a\nb"}, "a\nb"},
                                           QueueCase{"nul_elsewhere_kept",
                                                     {std::string("a\0b", 3)},
                                                     std::string("a\0b", 3)},
                                           QueueCase{"cr_cr_lf", {"\r\r\n"}, "\r\r"},
                                           QueueCase{"only_one_dropped", {"\r\n\n"}, "\r\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(InputQueue, ClearForgetsTypeAhead) {
  InputQueue queue;
  queue.push("abc");
  EXPECT_EQ(queue.pop(), 'a');
  queue.clear();
  EXPECT_TRUE(queue.empty());
  queue.push("d");
  EXPECT_EQ(queue.pop(), 'd');
}

// Local keys.

struct LocalKeyCase {
  std::string bytes;
  int16_t code;
};

void PrintTo(const LocalKeyCase& c, std::ostream* os) {
  *os << "[" << hexBytes(c.bytes) << "]";
}

class LocalKeyTable : public ::testing::TestWithParam<LocalKeyCase> {};

TEST_P(LocalKeyTable, SequenceAtTheFrontGivesItsCode) {
  std::optional<LocalKey> key = matchLocalKey(GetParam().bytes + "x");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->code, GetParam().code);
  EXPECT_EQ(key->length, GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LocalKeyTable,
    ::testing::Values(LocalKeyCase{"\x1bOA", KEY_UP}, LocalKeyCase{"\x1bOB", KEY_DOWN},
                      LocalKeyCase{"\x1bOC", KEY_RIGHT}, LocalKeyCase{"\x1bOD", KEY_LEFT},
                      LocalKeyCase{"\x1b[1~", KEY_HOME}, LocalKeyCase{"\x1bOH", KEY_HOME},
                      LocalKeyCase{"\x1b[4~", KEY_END}, LocalKeyCase{"\x1b[F", KEY_END},
                      LocalKeyCase{"\x1bOF", KEY_END}, LocalKeyCase{"\x1bOP", KEY_F1},
                      LocalKeyCase{"\x1b[11~", KEY_F1}));

TEST(LocalKeys, DoorsOwnSequencesAndPartsAreNotTaken) {
  for (std::string bytes : {"\x1b[A", "\x1b[H", "\x1b[K", "\x1bO", "\x1b[1", "\x1b", "a\x1bOA"}) {
    EXPECT_FALSE(matchLocalKey(bytes).has_value()) << bytes.substr(1);
  }
}

// The charset probe on a line.

TEST(ProbeExchange, ReportIsTakenOutAndTheRestKept) {
  TestLine line;
  line.arrive(1'010'000, "ab\x1b[12;1").arrive(1'020'000, "Rcd");
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Utf8);
  EXPECT_EQ(outcome.leftover, "abcd");  // typed around the report: all of it is the door's
  EXPECT_EQ(line.allSent(), charsetProbe());
}

TEST(ProbeExchange, Cp437TerminalAnswersWithTheCursorMoved) {
  TestLine line;
  line.arrive(1'100'000, "\x1b[3;4Rx");
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Cp437);
  EXPECT_EQ(outcome.leftover, "x");
}

TEST(ProbeExchange, NoAnswerMeansCp437AfterTheTimeoutAndKeepsTheKeys) {
  TestLine line;
  line.arrive(1'100'000, "\x1b[A").arrive(1'900'000, "late");
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Cp437);
  EXPECT_EQ(outcome.leftover, "\x1b[A");
  EXPECT_EQ(line.nowMicros(), 1'000'000 + int64_t{CHARSET_PROBE_TIMEOUT_MS} * 1000);
}

TEST(ProbeExchange, AFloodInsteadOfAnAnswerIsReadOnlyAsFarAsTheDoorWouldKeep) {
  TestLine line;
  for (int i = 0; i < 256; ++i) line.arrive(1'010'000, std::string(4096, 'f'));
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Cp437);
  EXPECT_LE(outcome.leftover.size(), 2 * TYPE_AHEAD_BYTES);
  EXPECT_TRUE(line.inputLeft()) << "the probe read the whole flood";
}

TEST(ProbeExchange, HangUpDuringTheProbeIsReported) {
  TestLine line;
  line.hangUpAt(1'050'000);
  EXPECT_TRUE(probeCharset(line).hungUp);
}

// The log line.

TEST(Logger, LineHasTimeNodeAndCleanText) {
  std::string line = formatLogLine("node 12", "added board Ev\x1b[2Jil\nline \xee", 0);
  EXPECT_NE(line.find(" node 12: added board Ev?[2Jil?line \xce\xb5"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.size() - line.find(" node"),
            std::string(" node 12: added board Ev?[2Jil?line ").size() + 2);
}

// The shared options.

struct FlagsCase {
  const char* text;
  bool ok;
  uint32_t flags;
};

void PrintTo(const FlagsCase& c, std::ostream* os) {
  *os << quotedBytes(c.text);
}

class FlagsOption : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(FlagsOption, DecimalOrHexWithin32Bits) {
  CLI::App app;
  DoorOptions options;
  addDoorOptions(app, options);
  std::vector<std::string> args = {"--flags", GetParam().text};
  std::reverse(args.begin(), args.end());
  if (GetParam().ok) {
    ASSERT_NO_THROW(app.parse(args));
    EXPECT_EQ(options.flags, GetParam().flags);
  } else {
    EXPECT_THROW(app.parse(args), CLI::ParseError);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, FlagsOption,
                         ::testing::Values(FlagsCase{"2", true, 2}, FlagsCase{"0x2", true, 2},
                                           FlagsCase{"0XFF", true, 255},
                                           FlagsCase{"4294967295", true, 0xFFFFFFFF},
                                           FlagsCase{"0x100000000", false, 0},
                                           FlagsCase{"-1", false, 0}, FlagsCase{"two", false, 0},
                                           FlagsCase{"0x", false, 0}, FlagsCase{"", false, 0}));

TEST(DoorOptions, CharsetIsNormalisedAndIdleBounded) {
  CLI::App app;
  DoorOptions options;
  addDoorOptions(app, options);
  std::vector<std::string> args = {"--charset", "UTF8", "--idle", "0"};
  std::reverse(args.begin(), args.end());
  app.parse(args);
  EXPECT_EQ(options.charset, "utf8");
  EXPECT_EQ(options.idleSeconds, 0);
}

// --minutes: a visit's length. Without it a visit has the drop file's minutes (or none); with
// it, the shorter of the two. 0 sets no limit of its own.
struct MinutesCase {
  const char* name;
  std::vector<std::string> args;
  int dropMinutes;  // -1: no drop file, or none in it
  int minutesLeft;
};

void PrintTo(const MinutesCase& c, std::ostream* os) {
  *os << c.name;
}

class MinutesOption : public ::testing::TestWithParam<MinutesCase> {};

TEST_P(MinutesOption, GivesTheVisitItsLength) {
  CLI::App app;
  DoorOptions options;
  addDoorOptions(app, options);
  std::vector<std::string> args = GetParam().args;
  std::reverse(args.begin(), args.end());
  app.parse(args);
  SessionConfig config = sessionConfigFor(options);
  EXPECT_EQ(shorterMinutes(config.minutesLeft, GetParam().dropMinutes), GetParam().minutesLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MinutesOption,
    ::testing::Values(MinutesCase{"none", {}, -1, -1}, MinutesCase{"drop_file_only", {}, 25, 25},
                      MinutesCase{"option_only", {"--minutes", "30"}, -1, 30},
                      MinutesCase{"option_shorter", {"--minutes", "10"}, 25, 10},
                      MinutesCase{"drop_file_shorter", {"--minutes", "40"}, 25, 25},
                      MinutesCase{"zero_sets_none_of_its_own", {"--minutes", "0"}, 25, 25},
                      MinutesCase{"zero_alone_is_no_limit", {"--minutes", "0"}, -1, -1},
                      MinutesCase{"drop_file_says_none_left", {"--minutes", "30"}, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DoorOptions, ShowChecksIsOffUnlessGiven) {
  for (bool given : {false, true}) {
    CLI::App app;
    DoorOptions options;
    addDoorOptions(app, options);
    app.parse(given ? std::vector<std::string>{"--show-checks"} : std::vector<std::string>{});
    EXPECT_EQ(sessionConfigFor(options).showChecks, given);
  }
}

TEST(DoorOptions, MinutesOutOfRangeAreRefused) {
  for (const char* value : {"-1", "10081", "ten"}) {
    CLI::App app;
    DoorOptions options;
    addDoorOptions(app, options);
    EXPECT_THROW(app.parse(std::vector<std::string>{value, "--minutes"}), CLI::ParseError) << value;
  }
}

}  // namespace
}  // namespace razized
