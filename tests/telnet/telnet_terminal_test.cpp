// The terminal's end of a call to a board on byte vectors: what it answers as a terminal would,
// and how typed keys go out.
#include <gtest/gtest.h>
#include <libtelnet.h>

#include <string>

#include "bytes.h"
#include "telnet/telnet_link.h"

namespace razized {
namespace {

using namespace telnet_bytes;

char opt(int code) {
  return static_cast<char>(code);
}

struct Board {
  std::string data;
  TelnetLink link{{TelnetRole::Terminal, MarkerPolicy::Stop, 0, "the board"},
                  {[this](std::string_view d) { data.append(d); }, {}}};
  std::string answer(const std::string& wire) {
    link.receive(wire);
    return hexBytes(link.takeOutgoing());
  }
};

struct AnswerCase {
  const char* name;
  std::string request;
  std::string answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.request) << "]";
}

class TerminalAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswer, AsATerminalWould) {
  Board board;
  EXPECT_EQ(board.answer(GetParam().request), hexBytes(GetParam().answer));
  EXPECT_EQ(board.data, "");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TerminalAnswer,
    ::testing::Values(
        AnswerCase{"lets_the_board_echo", bytes({IAC, WILL, opt(TELNET_TELOPT_ECHO)}),
                   bytes({IAC, DO, opt(TELNET_TELOPT_ECHO)})},
        AnswerCase{"does_not_echo_itself", bytes({IAC, DO, opt(TELNET_TELOPT_ECHO)}),
                   bytes({IAC, WONT, opt(TELNET_TELOPT_ECHO)})},
        AnswerCase{"suppresses_go_ahead",
                   bytes({IAC, WILL, opt(TELNET_TELOPT_SGA), IAC, DO, opt(TELNET_TELOPT_SGA)}),
                   bytes({IAC, DO, opt(TELNET_TELOPT_SGA), IAC, WILL, opt(TELNET_TELOPT_SGA)})},
        AnswerCase{
            "binary_both_ways",
            bytes({IAC, WILL, opt(TELNET_TELOPT_BINARY), IAC, DO, opt(TELNET_TELOPT_BINARY)}),
            bytes({IAC, DO, opt(TELNET_TELOPT_BINARY), IAC, WILL, opt(TELNET_TELOPT_BINARY)})},
        AnswerCase{"tells_its_window_of_80_by_25", bytes({IAC, DO, opt(TELNET_TELOPT_NAWS)}),
                   bytes({IAC, WILL, opt(TELNET_TELOPT_NAWS), IAC, SB, opt(TELNET_TELOPT_NAWS), 0,
                          80, 0, 25, IAC, SE})},
        AnswerCase{"tells_its_terminal_type",
                   bytes({IAC, DO, opt(TELNET_TELOPT_TTYPE), IAC, SB, opt(TELNET_TELOPT_TTYPE), 1,
                          IAC, SE}),
                   std::string({IAC, WILL, opt(TELNET_TELOPT_TTYPE), IAC, SB,
                                opt(TELNET_TELOPT_TTYPE), 0}) +
                       "ansi" + bytes({IAC, SE})},
        AnswerCase{"refuses_compression", bytes({IAC, WILL, opt(TELNET_TELOPT_COMPRESS2)}),
                   bytes({IAC, DONT, opt(TELNET_TELOPT_COMPRESS2)})},
        AnswerCase{
            "refuses_other_options",
            bytes({IAC, DO, opt(TELNET_TELOPT_LINEMODE), IAC, WILL, opt(TELNET_TELOPT_NAWS)}),
            bytes({IAC, WONT, opt(TELNET_TELOPT_LINEMODE), IAC, DONT, opt(TELNET_TELOPT_NAWS)})}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Terminal, EnterIsCrNulUntilTheBoardAgreesToBinary) {
  Board board;
  board.link.sendTyped(bytes({'a', '\r', 'b', IAC, '\r'}));
  EXPECT_EQ(hexBytes(board.link.takeOutgoing()),
            hexBytes(bytes({'a', '\r', 0, 'b', IAC, IAC, '\r', 0})));
  EXPECT_FALSE(board.link.sendsBinary());

  board.answer(bytes({IAC, DO, opt(TELNET_TELOPT_BINARY)}));
  EXPECT_TRUE(board.link.sendsBinary());
  board.link.sendTyped(bytes({'a', '\r', IAC}));
  EXPECT_EQ(hexBytes(board.link.takeOutgoing()), hexBytes(bytes({'a', '\r', IAC, IAC})));

  board.answer(bytes({IAC, DONT, opt(TELNET_TELOPT_BINARY)}));
  board.link.sendTyped("\r");
  EXPECT_EQ(hexBytes(board.link.takeOutgoing()), hexBytes(bytes({'\r', 0})));
}

TEST(Terminal, KnowsWhetherTheBoardEchoes) {
  Board board;
  EXPECT_FALSE(board.link.peerEchoes());
  board.answer(bytes({IAC, WILL, opt(TELNET_TELOPT_ECHO)}));
  EXPECT_TRUE(board.link.peerEchoes());
  board.answer(bytes({IAC, WONT, opt(TELNET_TELOPT_ECHO)}));
  EXPECT_FALSE(board.link.peerEchoes());
}

// A board that starts compression although it was refused: the call reads nothing from there on,
// and what came before it is the board's data as sent.
TEST(Terminal, StopsWhereTheBoardBeginsToCompress) {
  Board board;
  std::string wire = "Welcome" +
                     bytes({IAC, WILL, opt(TELNET_TELOPT_COMPRESS2), IAC, SB,
                            opt(TELNET_TELOPT_COMPRESS2), IAC, SE}) +
                     "\x78\x9c garbage";
  EXPECT_FALSE(board.link.receive(wire));
  EXPECT_EQ(board.data, "Welcome");
  EXPECT_EQ(board.link.stopReason(), "began compressing its output unasked");
  EXPECT_FALSE(board.link.inflated());
  EXPECT_FALSE(board.link.receive("more"));
  EXPECT_EQ(board.data, "Welcome");
}

}  // namespace
}  // namespace razized
