// The probe on byte vectors: telnet refused, the cursor position answered, compression never
// inflated, and the first line of text read out of what boards really send.
#include <gtest/gtest.h>
#include <libtelnet.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bytes.h"
#include "check/banner_reader.h"
#include "check/check_socket.h"
#include "check/probe_session.h"
#include "test_boards.h"

namespace razized {
namespace {

using testing::DEFLATED;
using testing::DO;
using testing::DONT;
using testing::IAC;
using testing::SB;
using testing::SE;
using testing::WILL;
using testing::WONT;

// A string of given length keeps option 0 (TELNET_TELOPT_BINARY) as a real byte; built from a C
// string, it would come out empty and the offer would lack its option.
std::string option(int code) {
  return std::string(1, static_cast<char>(code));
}

// Feeds the chunks one by one; returns every byte the probe had for the board.
std::string feed(ProbeSession& probe, const std::vector<std::string>& chunks) {
  // Output is taken after each chunk, so answers are joined in the order the probe gave them. The
  // loop does not stop at finished(): chunks after the end still reach receive(), which the tests
  // on limits and compression rely on.
  std::string out;
  for (const std::string& chunk : chunks) {
    probe.receive(chunk);
    out += probe.takeOutgoing();
  }
  return out;
}

// Both strings are raw wire bytes: what the board sends, and the exact reply expected, nothing
// before or after it.
struct RefusalCase {
  const char* name;
  std::string offer;
  std::string answer;
};

// GoogleTest finds this by argument type when it prints a parameter; hex keeps the control bytes
// readable in a failure message.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.offer) << "]";
}

class TelnetRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TelnetRefusal, EveryOptionIsRefused) {
  ProbeSession probe;
  EXPECT_EQ(feed(probe, {GetParam().offer}), GetParam().answer);
  // Each offer is refused as it comes; what a board that keeps offering can send is bounded.
  EXPECT_EQ(feed(probe, {GetParam().offer}), GetParam().answer);
  // Negotiation holds no text, so the probe must still be open for the banner that follows.
  EXPECT_FALSE(probe.finished());
}

// WILL is answered by DONT and DO by WONT, with the option byte repeated. An offer of COMPRESS2 is
// refused like the others; only the subnegotiation that starts compression ends the reading.
INSTANTIATE_TEST_SUITE_P(
    Options, TelnetRefusal,
    ::testing::Values(RefusalCase{"WillEcho", IAC + WILL + option(TELNET_TELOPT_ECHO),
                                  IAC + DONT + option(TELNET_TELOPT_ECHO)},
                      RefusalCase{"WillSga", IAC + WILL + option(TELNET_TELOPT_SGA),
                                  IAC + DONT + option(TELNET_TELOPT_SGA)},
                      RefusalCase{"WillBinary", IAC + WILL + option(TELNET_TELOPT_BINARY),
                                  IAC + DONT + option(TELNET_TELOPT_BINARY)},
                      RefusalCase{"DoTtype", IAC + DO + option(TELNET_TELOPT_TTYPE),
                                  IAC + WONT + option(TELNET_TELOPT_TTYPE)},
                      RefusalCase{"DoNaws", IAC + DO + option(TELNET_TELOPT_NAWS),
                                  IAC + WONT + option(TELNET_TELOPT_NAWS)},
                      RefusalCase{"WillCompress2", IAC + WILL + option(TELNET_TELOPT_COMPRESS2),
                                  IAC + DONT + option(TELNET_TELOPT_COMPRESS2)},
                      RefusalCase{"DoBinary", IAC + DO + option(TELNET_TELOPT_BINARY),
                                  IAC + WONT + option(TELNET_TELOPT_BINARY)}),
    [](const auto& param) { return std::string(param.param.name); });

// WONT and DONT announce a state the probe already assumes. In telnet a reply is due only to a
// change, and answering each confirmation could make two ends reply to each other forever.
TEST(Probe, OptionsSwitchedOffNeedNoAnswer) {
  ProbeSession probe;
  EXPECT_EQ(feed(probe, {IAC + WONT + option(TELNET_TELOPT_ECHO) + IAC + DONT +
                         option(TELNET_TELOPT_SGA)}),
            "");
}

// ESC ends the first chunk and "[", "6" and "n" come one by one, so the parser's state must
// outlive each receive() call. The answer must appear exactly once over the four chunks. The
// clearing and the cursor move come before any text, so they end no line.
TEST(Probe, AnswersTheCursorPositionRequestEvenWhenSplit) {
  ProbeSession probe;
  EXPECT_EQ(feed(probe, {"\x1b[2J\x1b[255;255H\x1b", "[", "6", "n"}), CURSOR_POSITION_ANSWER);
  EXPECT_FALSE(probe.finished());
  // Asked again after a line began, it answers again.
  EXPECT_EQ(feed(probe, {"Press a key\x1b[6n"}), CURSOR_POSITION_ANSWER);
}

// The last request, 16n, guards against matching on the final digit: the whole parameter must be
// 6.
TEST(Probe, AnswersOnlyTheCursorPositionRequest) {
  ProbeSession probe;
  // Device status (5n), a private form (?6n) and an intermediate form get no answer.
  EXPECT_EQ(feed(probe, {"\x1b[5n\x1b[?6n\x1b[6 n\x1b[16n"}), "");
}

TEST(Probe, ReadsTheBannerAfterNegotiationInTheSameChunk) {
  ProbeSession probe;
  // The offer, a colour code, a doubled IAC and the line end share one chunk: the refusal must go
  // out without losing the text behind it.
  std::string out = feed(
      probe, {IAC + WILL + option(TELNET_TELOPT_ECHO) + "\x1b[0;1;33mHel" + IAC + IAC + "lo\r\n"});
  EXPECT_EQ(out, IAC + DONT + option(TELNET_TELOPT_ECHO));
  EXPECT_TRUE(probe.finished());
  EXPECT_EQ(probe.firstLine(), "Hel\u00a0lo");  // IAC IAC is a data byte 0xFF, CP437's NBSP
  // An empty reason means the reading ended because a line was found.
  EXPECT_EQ(probe.stopReason(), "");
}

TEST(Probe, NeverInflatesCompressedOutput) {
  // The cut falls split bytes after the 7 of "Partial". Splits 1 and 2 divide the 3-byte offer, 3
  // falls right after it, 4 to 7 divide the 5-byte subnegotiation, 8 falls right after its IAC SE,
  // and 9 to 11 lie in the deflated data.
  for (size_t split = 1; split < 12; ++split) {
    // "Partial", then COMPRESS2 started unasked, then deflated text: cut at every place.
    std::string wire = "Partial" + IAC + WILL + option(TELNET_TELOPT_COMPRESS2) + IAC + SB +
                       option(TELNET_TELOPT_COMPRESS2) + IAC + SE + DEFLATED;
    ProbeSession probe;
    feed(probe, {wire.substr(0, 7 + split), wire.substr(7 + split)});
    EXPECT_TRUE(probe.finished()) << split;
    // The text had no line end, yet it is still given as the first line once the reading stops.
    EXPECT_EQ(probe.firstLine(), "Partial") << split;
    EXPECT_EQ(probe.stopReason(), "began compressing its output unasked") << split;
    // A count below the full length shows that the probe stopped taking bytes before the stream
    // ended.
    EXPECT_LT(probe.bytesReceived(), wire.size()) << split;
  }
}

// Inside the second subnegotiation IAC IAC is an escaped data byte, so the "x" after it still
// belongs to the subnegotiation. Taking both out must not break the line: "Board" and " name"
// join.
TEST(Probe, OtherSubnegotiationsAreTakenOut) {
  ProbeSession probe;
  feed(probe, {IAC + SB + option(TELNET_TELOPT_TTYPE) + "\x01" + IAC + SE + "Board" + IAC + SB +
               option(TELNET_TELOPT_NAWS) + IAC + IAC + "x" + IAC + SE + " name\n"});
  EXPECT_EQ(probe.firstLine(), "Board name");
}

// No IAC SE ever comes, so only the limit can end this one; ten bytes beyond it are enough. The
// check looks for one word, leaving the rest of the message free to change.
TEST(Probe, AnOverlongSubnegotiationEndsTheReading) {
  ProbeSession probe;
  feed(probe,
       {IAC + SB + option(TELNET_TELOPT_TTYPE) + std::string(SUBNEGOTIATION_LIMIT + 10, 'a')});
  EXPECT_TRUE(probe.finished());
  EXPECT_NE(probe.stopReason().find("subnegotiation"), std::string::npos);
}

TEST(Probe, ReadsNoMoreThanItsLimit) {
  ProbeSession probe(1000);
  std::string noise(700, '\x1b');  // escape after escape: no text, no line
  // Of the 2100 bytes offered, the first 700 and then 300 of the second chunk are counted; the
  // third adds nothing.
  feed(probe, {noise, noise, noise});
  EXPECT_EQ(probe.bytesReceived(), 1000u);
  EXPECT_TRUE(probe.finished());
  EXPECT_EQ(probe.stopReason(), "sent 1000 bytes without a line of text");
  // After the end, receive() must ignore its input and leave the count at the limit.
  probe.receive("more");
  EXPECT_EQ(probe.bytesReceived(), 1000u);
}

struct LineCase {
  const char* name;
  std::string data;
  const char* firstLine;
  // What haveLine() must return: false while the text is still open, and also when there was no
  // text.
  bool complete;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.data) << "]";
}

class FirstLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(FirstLine, IsTheFirstLineWithText) {
  BannerReader reader;
  // feed() needs somewhere to put replies to cursor requests; they are not checked here.
  std::string answers;
  reader.feed(GetParam().data, answers);
  EXPECT_EQ(reader.firstLine(), GetParam().firstLine);
  EXPECT_EQ(reader.haveLine(), GetParam().complete);
}

// Literals are split where a hex escape would swallow the next character: "\x7f" joined to "Ding"
// would take the D as a digit. A backspace is dropped, not applied, so "Ding\x08!" keeps its g.
// ESC[3C becomes three spaces and ESC[C one. A cursor move ends a line only if it has text: the
// one before "Title" ends nothing, the one after it does. Bytes that are not valid UTF-8 are read
// as CP437: 0xFC gives U+207F, and 0xC3 before "x" gives U+251C.
INSTANTIATE_TEST_SUITE_P(
    Banners, FirstLine,
    ::testing::Values(
        LineCase{"Plain", "Welcome\r\nsecond line\r\n", "Welcome", true},
        LineCase{"BlankLinesFirst", "\r\n\r\n   \r\n\tHi there  \r\n", "Hi there", true},
        LineCase{"AnsiRemoved", "\x1b[2J\x1b[1;37;44mBlue\x1b[0m Board\x1b[K\n", "Blue Board",
                 true},
        LineCase{"Cp437ToUtf8",
                 "\xb0\xb1\xb2 \x8e"
                 "rger BBS \xdb\r\n",
                 "░▒▓ Ärger BBS █", true},
        LineCase{"ControlCodesRemoved",
                 "\x07\x0e\x7f"
                 "Ding\x08!\x1a\n",
                 "Ding!", true},
        LineCase{"CursorForwardSpaces", "Two\x1b[3CWords\x1b[CHere\n", "Two   Words Here", true},
        LineCase{"PositioningEndsALine", "\x1b[1;1HTitle\x1b[2;1HSubtitle", "Title", true},
        LineCase{"OscAndDcsRemoved", "\x1b]0;window title\x07\x1bPq#0\x1b\\Text\n", "Text", true},
        LineCase{"TwoByteEscapesRemoved",
                 "\x1b"
                 "7\x1b(BSaved\x1b"
                 "8\n",
                 "Saved", true},
        // A board that sends UTF-8 showed "ΓÇï" for its zero-width space.
        LineCase{"Utf8IsReadAsUtf8", "Welcome\xe2\x80\x8b to D\xc3\xbcne \xe2\x80\x94 hi\r\n",
                 "Welcome\u200b to D\u00fcne \u2014 hi", true},
        LineCase{"Utf8WithCursorSpacing", "\xc3\x84rger\x1b[2CBBS\n", "\u00c4rger  BBS", true},
        LineCase{"NotUtf8IsCp437", "D\xfcne \xc3x\n", "D\u207fne \u251cx", true},
        LineCase{"OpenLineAtTheEnd", "\r\nNo line end yet", "No line end yet", false},
        LineCase{"NothingButCodes", "\x1b[2J\x1b[H\r\n", "", false},
        LineCase{"CutAt80", std::string(100, 'x') + "\n",
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                 true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FirstLine, EightyCharactersEndTheLineWithoutALineEnd) {
  BannerReader reader;
  std::string answers;
  // One short of the limit, the line stays open. Of the next three blocks the first completes it
  // and the other two are dropped.
  reader.feed(std::string(79, '\xdb'), answers);
  EXPECT_FALSE(reader.haveLine());
  reader.feed("\xdb\xdb\xdb", answers);
  EXPECT_TRUE(reader.haveLine());
  std::string expected;
  // Each block takes three bytes in UTF-8, so the expected text is 240 bytes long: the limit
  // counts characters, not bytes.
  for (int i = 0; i < 80; ++i) expected += "█";
  EXPECT_EQ(reader.firstLine(), expected);
}

struct ErrorCase {
  int error;
  CheckOutcome outcome;
  // Whether the host's next address is worth trying after this error.
  bool anotherAddress;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << "errno " << c.error;
}

class ConnectError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ConnectError, HasItsOutcome) {
  EXPECT_EQ(outcomeOfConnectError(GetParam().error), GetParam().outcome) << GetParam().error;
  EXPECT_EQ(worthAnotherAddress(GetParam().error), GetParam().anotherAddress) << GetParam().error;
}

// The outcome alone does not decide about another address: EACCES and ENETUNREACH are both
// Unreachable, but only the second allows a further try. With no name generator the cases are
// numbered, and PrintTo shows which errno each one holds.
INSTANTIATE_TEST_SUITE_P(Errors, ConnectError,
                         ::testing::Values(ErrorCase{ECONNREFUSED, CheckOutcome::Refused, false},
                                           ErrorCase{ETIMEDOUT, CheckOutcome::TimedOut, false},
                                           ErrorCase{ENETUNREACH, CheckOutcome::Unreachable, true},
                                           ErrorCase{EHOSTUNREACH, CheckOutcome::Unreachable, true},
                                           ErrorCase{EADDRNOTAVAIL, CheckOutcome::Unreachable,
                                                     true},
                                           ErrorCase{EACCES, CheckOutcome::Unreachable, false}));

}  // namespace
}  // namespace razized
