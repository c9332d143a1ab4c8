// The smaller parts of a visit's setup: the poll waits, the input queue's Enter rule, the local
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

// Poll waits: what the next poll that finds nothing waits for, on the virtual clock.

struct PollStep {
  // The fields a kind doesn't use stay zero. The test relies on that for count: its loop of empty
  // polls runs for every kind of step and must do nothing for the other two.
  enum Kind { Deliver, EmptyPolls, Reset } kind;
  int64_t atMicros = 0;  // Deliver: when
  uint8_t byte = 0;      // Deliver: which byte
  int count = 0;         // EmptyPolls: how many
};

// Takes the byte first, as the cases read better so, while the struct has the time first.
PollStep deliver(uint8_t byte, int64_t atMicros) {
  return {PollStep::Deliver, atMicros, byte, 0};
}
PollStep emptyPolls(int count) {
  return {PollStep::EmptyPolls, 0, 0, count};
}
PollStep resetPolicy() {
  return {PollStep::Reset, 0, 0, 0};
}

struct PollCase {
  const char* name;
  std::vector<PollStep> steps;
  // When the wait is asked for, on the same clock as the deliveries. Both this and the expected
  // wait are in microseconds.
  int64_t askAtMicros;
  int64_t wait;
};

void PrintTo(const PollCase& c, std::ostream* os) {
  *os << c.name;
}

class PollPolicyWait : public ::testing::TestWithParam<PollCase> {};

// Plays the steps in order on a new policy and then asks once. Empty polls carry no time, so only
// the deliveries and the final question tell the policy where the clock stands.
TEST_P(PollPolicyWait, IsOneWaitForTheNextTimerDue) {
  const PollCase& c = GetParam();
  PollPolicy policy;
  for (const PollStep& step : c.steps) {
    if (step.kind == PollStep::Deliver) policy.delivered(step.byte, step.atMicros);
    if (step.kind == PollStep::Reset) policy.reset();
    for (int i = 0; i < step.count; ++i) policy.emptyPoll();
  }
  EXPECT_EQ(policy.quantumMicros(c.askAtMicros), c.wait);
}

constexpr int64_t T = 5'000'000;  // a key at some moment of the visit

// Waits are measured from the last byte delivered, not from the last poll. A key at T asked about
// 1.5 s later leaves 0.5 s of the quiet spell, and one asked about at its end leaves nothing due,
// so the wait is endless. After ESC, 50 ms gone leaves ESC_WAIT_MICROS less 50 ms. In
// KeyAfterSettling the second key starts a new spell, of which 10 microseconds are gone when
// asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollPolicyWait,
    ::testing::Values(
        // After a key: no steps; the one timer left is the quiet spell's end.
        PollCase{"AfterAKey", {deliver('a', T)}, T, SETTLE_MICROS},
        PollCase{"AfterAKeyLater", {deliver('a', T), emptyPolls(3)}, T + 1'500'000, 500'000},
        PollCase{"Settled", {deliver('a', T), emptyPolls(1)}, T + SETTLE_MICROS, WAIT_FOREVER},
        PollCase{"LongSettled", {deliver('a', T)}, T + 3600'000'000, WAIT_FOREVER},
        // After ESC: the whole wait for the next byte in the door's first empty poll; once it
        // has passed, the rest of the door's count of polls return at once.
        PollCase{"AfterEsc", {deliver(0x1B, T)}, T, ESC_WAIT_MICROS},
        PollCase{"AfterEscWokenEarly",
                 {deliver(0x1B, T), emptyPolls(1)},
                 T + 50'000,
                 ESC_WAIT_MICROS - 50'000},
        PollCase{"AfterEscTimeOver", {deliver(0x1B, T), emptyPolls(1)}, T + ESC_WAIT_MICROS, 0},
        // A door that is not counting (ESC ESC) is not waited for past ESCAPE_OPEN_MICROS.
        PollCase{"AfterEscLongOver",
                 {deliver(0x1B, T), emptyPolls(1)},
                 T + ESCAPE_OPEN_MICROS,
                 SETTLE_MICROS - ESCAPE_OPEN_MICROS},
        PollCase{"EscGivenUp",
                 {deliver(0x1B, T), emptyPolls(ESC_WAIT_POLLS)},
                 T + ESC_WAIT_MICROS,
                 SETTLE_MICROS - ESC_WAIT_MICROS},
        PollCase{"EscThenReset", {deliver(0x1B, T), resetPolicy()}, T, SETTLE_MICROS},
        // After ESC [: the one poll for the final byte waits a moment for a split sequence.
        PollCase{"AfterEscBracket",
                 {deliver(0x1B, T), deliver('[', T + 10)},
                 T + 10,
                 FINAL_BYTE_WAIT_MICROS},
        PollCase{"AfterEscBracketPolled",
                 {deliver(0x1B, T), deliver('[', T + 10), emptyPolls(1)},
                 T + 10 + FINAL_BYTE_WAIT_MICROS,
                 SETTLE_MICROS - FINAL_BYTE_WAIT_MICROS},
        PollCase{"BracketAlone", {deliver('[', T)}, T, SETTLE_MICROS},
        PollCase{
            "OtherByteAfterEsc", {deliver(0x1B, T), deliver('x', T + 10)}, T + 10, SETTLE_MICROS},
        PollCase{"KeyAfterSettling",
                 {deliver('a', T), emptyPolls(2), deliver('b', T + 3 * SETTLE_MICROS)},
                 T + 3 * SETTLE_MICROS + 10,
                 SETTLE_MICROS - 10}),
    [](const auto& p) { return std::string(p.param.name); });

// The input queue.

struct QueueCase {
  // Also the last part of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  // Each piece is pushed by itself, as if it came from a separate read.
  std::vector<std::string> pieces;
  std::string queued;
};

void PrintTo(const QueueCase& c, std::ostream* os) {
  *os << c.name;
}

class InputQueueEnter : public ::testing::TestWithParam<QueueCase> {};

// Peeking at the whole size shows everything queued without taking it out.
TEST_P(InputQueueEnter, LfOrNulAfterCrIsDropped) {
  InputQueue queue;
  for (const auto& piece : GetParam().pieces) queue.push(piece);
  EXPECT_EQ(queue.peek(queue.size()), GetParam().queued);
}

// In "split" the CR ends one push and its LF starts the next, so the queue has to remember the CR
// between pushes. In "cr_cr_lf" the first CR has no LF after it and both CRs stay. In
// "only_one_dropped" the first LF uses up the CR's effect and the second is kept as a key. Strings
// with a NUL have their lengths given, or they would end at it.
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

// After the pop, b and c are still waiting. If clear left them, the last pop would give 'b'
// instead of 'd'.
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

// The extra x stands for the caller's next key. The length must cover the sequence alone, as a
// longer one would swallow that key.
TEST_P(LocalKeyTable, SequenceAtTheFrontGivesItsCode) {
  std::optional<LocalKey> key = matchLocalKey(GetParam().bytes + "x");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->code, GetParam().code);
  EXPECT_EQ(key->length, GetParam().bytes.size());
}

// Terminals differ in what they send for one key, so Home and F1 have two sequences each and End
// has three.
INSTANTIATE_TEST_SUITE_P(
    Keys, LocalKeyTable,
    ::testing::Values(LocalKeyCase{"\x1bOA", KEY_UP}, LocalKeyCase{"\x1bOB", KEY_DOWN},
                      LocalKeyCase{"\x1bOC", KEY_RIGHT}, LocalKeyCase{"\x1bOD", KEY_LEFT},
                      LocalKeyCase{"\x1b[1~", KEY_HOME}, LocalKeyCase{"\x1bOH", KEY_HOME},
                      LocalKeyCase{"\x1b[4~", KEY_END}, LocalKeyCase{"\x1b[F", KEY_END},
                      LocalKeyCase{"\x1bOF", KEY_END}, LocalKeyCase{"\x1bOP", KEY_F1},
                      LocalKeyCase{"\x1b[11~", KEY_F1}));

// The first three are whole sequences that stay with the door, the next three are beginnings that
// could still grow into a key, and the last has its sequence behind another byte, where it must
// not be looked for yet.
TEST(LocalKeys, DoorsOwnSequencesAndPartsAreNotTaken) {
  for (std::string bytes : {"\x1b[A", "\x1b[H", "\x1b[K", "\x1bO", "\x1b[1", "\x1b", "a\x1bOA"}) {
    EXPECT_FALSE(matchLocalKey(bytes).has_value()) << bytes.substr(1);
  }
}

// The charset probe on a line.

TEST(ProbeExchange, ReportIsTakenOutAndTheRestKept) {
  TestLine line;
  // The report ESC [ 12;1 R arrives in two parts with keys on both sides, so it has to be put
  // together before it can be taken out. Its column, 1, gives UTF-8; the next test has column 4
  // and gives CP437.
  line.arrive(1'010'000, "ab\x1b[12;1").arrive(1'020'000, "Rcd");
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Utf8);
  EXPECT_EQ(outcome.leftover, "abcd");  // typed around the report: all of it is the door's
  // The probe is the only thing sent: nothing else may reach the caller's screen at this point.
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

// The line's clock starts at 1'000'000. The cursor key at 0.1 s is an escape sequence but no
// report, so it is kept for the door; the bytes at 0.9 s come after the timeout and are not waited
// for. The last check shows that the wait ends exactly at the timeout.
TEST(ProbeExchange, NoAnswerMeansCp437AfterTheTimeoutAndKeepsTheKeys) {
  TestLine line;
  line.arrive(1'100'000, "\x1b[A").arrive(1'900'000, "late");
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Cp437);
  EXPECT_EQ(outcome.leftover, "\x1b[A");
  EXPECT_EQ(line.nowMicros(), 1'000'000 + int64_t{CHARSET_PROBE_TIMEOUT_MS} * 1000);
}

// 256 pieces of 4096 bytes make 1 MiB, all arriving at one moment, so the timeout alone would not
// stop the reading. Input still left on the line shows that the probe stopped early and didn't
// merely read everything and throw most of it away.
TEST(ProbeExchange, AFloodInsteadOfAnAnswerIsReadOnlyAsFarAsTheDoorWouldKeep) {
  TestLine line;
  for (int i = 0; i < 256; ++i) line.arrive(1'010'000, std::string(4096, 'f'));
  ProbeOutcome outcome = probeCharset(line);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.charset, Charset::Cp437);
  EXPECT_LE(outcome.leftover.size(), 2 * TYPE_AHEAD_BYTES);
  EXPECT_TRUE(line.inputLeft()) << "the probe read the whole flood";
}

// The line drops 50 ms into the probe with nothing received, which must be told apart from a
// caller who is there but doesn't answer.
TEST(ProbeExchange, HangUpDuringTheProbeIsReported) {
  TestLine line;
  line.hangUpAt(1'050'000);
  EXPECT_TRUE(probeCharset(line).hungUp);
}

// The log line.

TEST(Logger, LineHasTimeNodeAndCleanText) {
  // ESC and the newline each become a question mark, so a board's name can't start a second log
  // line or act on the terminal of someone reading the log. The byte EE is the CP437 epsilon and
  // comes out as its two UTF-8 bytes, CE B5.
  std::string line = formatLogLine("node 12", "added board Ev\x1b[2Jil\nline \xee", 0);
  EXPECT_NE(line.find(" node 12: added board Ev?[2Jil?line \xce\xb5"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // Compares the length from the node's name to the end, with 2 for the epsilon's bytes, so
  // anything added after the text would be noticed.
  EXPECT_EQ(line.size() - line.find(" node"),
            std::string(" node 12: added board Ev?[2Jil?line ").size() + 2);
}

// Where the log may go: never anywhere the caller would see it.

// Descriptors made for one case, closed afterwards.
struct Descriptors {
  // Owns every descriptor given to keep, and nothing else may close them, since a number closed
  // twice could by then belong to another file.
  std::vector<int> open;
  ~Descriptors() {
    for (int fd : open) close(fd);
  }
  // Returns what it was given, so that a call that opens something can be wrapped in it directly.
  int keep(int fd) {
    open.push_back(fd);
    return fd;
  }
};

// Borrowed numbers: whoever made the place closes them. In and out may be the same one, as with a
// caller on a single socket.
struct LogPlace {
  int log;  // what would be the log's descriptor (standard error)
  int in;   // the caller's line
  int out;
};

struct LogPlaceCase {
  // Free text, turned into a valid test name by testNameOf below.
  const char* what;
  // A plain function pointer, so the lambdas below can't capture anything. What they open goes
  // into fds, which keeps it open until the check has been made.
  LogPlace (*make)(Descriptors& fds, const std::string& dir);
  bool apart;
};

void PrintTo(const LogPlaceCase& c, std::ostream* os) {
  *os << c.what;
}

// Both ends are kept even where a case uses only one, so that the other stays connected during the
// check. Either end can be read and written.
std::pair<int, int> socketPair(Descriptors& fds) {
  int pair[2] = {-1, -1};
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  return {fds.keep(pair[0]), fds.keep(pair[1])};
}

// The first of the pair is the end to read from, the second the end to write to.
std::pair<int, int> pipePair(Descriptors& fds) {
  int pair[2] = {-1, -1};
  if (pipe(pair) != 0) return {-1, -1};
  return {fds.keep(pair[0]), fds.keep(pair[1])};
}

class LogDestination : public ::testing::TestWithParam<LogPlaceCase> {};

TEST_P(LogDestination, StandardErrorOnlyWhenApartFromTheCaller) {
  TempDir dir;
  // Declared after the directory and so destroyed before it: the log file is closed before dir
  // goes.
  Descriptors fds;
  LogPlace place = GetParam().make(fds, dir.path());
  EXPECT_EQ(logIsApartFromLine(place.log, place.in, place.out), GetParam().apart);
}

INSTANTIATE_TEST_SUITE_P(
    Places, LogDestination,
    ::testing::Values(LogPlaceCase{"a file, the caller on pipes",
                                   [](Descriptors& fds, const std::string& dir) {
                                     // The caller reads from one pipe and writes to another, so
                                     // the file is compared with two different places.
                                     auto [in, unused] = pipePair(fds);
                                     auto [unused2, out] = pipePair(fds);
                                     int log = fds.keep(
                                         open((dir + "/log").c_str(), O_WRONLY | O_CREAT, 0600));
                                     return LogPlace{log, in, out};
                                   },
                                   true},
                      LogPlaceCase{"another pipe, the caller on a socket",
                                   [](Descriptors& fds, const std::string&) {
                                     auto [in, out] = socketPair(fds);
                                     auto [unused, log] = pipePair(fds);
                                     return LogPlace{log, in, out};
                                   },
                                   true},
                      LogPlaceCase{"a copy of the caller's socket (inetd)",
                                   [](Descriptors& fds, const std::string&) {
                                     auto [line, unused] = socketPair(fds);
                                     // dup gives a new number for the same socket. Comparing
                                     // numbers would call the two apart, though a log line written
                                     // there would reach the caller.
                                     return LogPlace{fds.keep(dup(line)), line, line};
                                   },
                                   false},
                      LogPlaceCase{"the pipe the caller's output goes to",
                                   [](Descriptors& fds, const std::string&) {
                                     auto [in, unused] = pipePair(fds);
                                     auto [unused2, out] = pipePair(fds);
                                     // The log shares only the output side. A match with either
                                     // side is enough to refuse it.
                                     return LogPlace{fds.keep(dup(out)), in, out};
                                   },
                                   false},
                      LogPlaceCase{"a terminal (a BBS's pty)",
                                   [](Descriptors& fds, const std::string&) {
                                     // The terminal side can be opened only after grantpt and
                                     // unlockpt. O_NOCTTY keeps it from becoming the test
                                     // process's controlling terminal.
                                     int master = fds.keep(posix_openpt(O_RDWR | O_NOCTTY));
                                     grantpt(master);
                                     unlockpt(master);
                                     int terminal =
                                         fds.keep(open(ptsname(master), O_RDWR | O_NOCTTY));
                                     // The caller is on sockets that have nothing to do with the
                                     // terminal, so it is refused for being a terminal and not for
                                     // being the caller's line.
                                     auto [in, out] = socketPair(fds);
                                     return LogPlace{terminal, in, out};
                                   },
                                   false},
                      LogPlaceCase{"closed",
                                   [](Descriptors& fds, const std::string&) {
                                     auto [in, out] = socketPair(fds);
                                     // Copying and closing gives a number that is surely not open,
                                     // as nothing is opened in between. It is not handed to fds,
                                     // which would close it a second time.
                                     int log = dup(in);
                                     close(log);
                                     return LogPlace{log, in, out};
                                   },
                                   false}),
    [](const auto& p) { return testNameOf(p.param.what); });

// The shared options.

struct FlagsCase {
  const char* text;
  bool ok;
  // Looked at only when ok is true; the refused cases leave it at 0.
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
  // CLI11 takes a vector of arguments from its back, so the order is turned round to have --flags
  // read before its value.
  std::reverse(args.begin(), args.end());
  if (GetParam().ok) {
    ASSERT_NO_THROW(app.parse(args));
    EXPECT_EQ(options.flags, GetParam().flags);
  } else {
    EXPECT_THROW(app.parse(args), CLI::ParseError);
  }
}

// 4294967295 is the largest value 32 bits can hold and 0x100000000 is one more, so the limit is
// tested from both sides. A bare "0x" and an empty text have no digits and are refused, not read
// as 0.
INSTANTIATE_TEST_SUITE_P(Values, FlagsOption,
                         ::testing::Values(FlagsCase{"2", true, 2}, FlagsCase{"0x2", true, 2},
                                           FlagsCase{"0XFF", true, 255},
                                           FlagsCase{"4294967295", true, 0xFFFFFFFF},
                                           FlagsCase{"0x100000000", false, 0},
                                           FlagsCase{"-1", false, 0}, FlagsCase{"two", false, 0},
                                           FlagsCase{"0x", false, 0}, FlagsCase{"", false, 0}));

// The charset is given in capitals and must be stored in lower case. An idle time of 0 must be
// accepted as a value.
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
  // In the order a user would type them; the test turns them round for the parser.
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
  // Joins the option's limit with the drop file's as a visit does. Here -1 stands for no limit and
  // so never counts as the shorter: -1 and 25 give 25.
  EXPECT_EQ(shorterMinutes(config.minutesLeft, GetParam().dropMinutes), GetParam().minutesLeft);
}

// Zero means opposite things on the two sides. "--minutes 0" sets no limit, so 25 from the drop
// file stands, while 0 in the drop file means no time is left and wins over an option of 30.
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

// Each turn has a parser and options of its own, so the first parse can't influence the second. A
// single argument needs no turning round.
TEST(DoorOptions, ShowChecksIsOffUnlessGiven) {
  for (bool given : {false, true}) {
    CLI::App app;
    DoorOptions options;
    addDoorOptions(app, options);
    app.parse(given ? std::vector<std::string>{"--show-checks"} : std::vector<std::string>{});
    EXPECT_EQ(sessionConfigFor(options).showChecks, given);
  }
}

// A week has 7 * 24 * 60 = 10080 minutes, so 10081 is the first value past it.
TEST(DoorOptions, MinutesOutOfRangeAreRefused) {
  for (const char* value : {"-1", "10081", "ten"}) {
    CLI::App app;
    DoorOptions options;
    addDoorOptions(app, options);
    // The value stands before its option because the parser reads the vector from the back.
    EXPECT_THROW(app.parse(std::vector<std::string>{value, "--minutes"}), CLI::ParseError) << value;
  }
}

}  // namespace
}  // namespace razized
