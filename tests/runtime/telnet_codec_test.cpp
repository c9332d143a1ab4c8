// The telnet codec on byte vectors: data out of commands, escaping, answers to negotiation.
#include "runtime/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace razized {
namespace {

constexpr char IAC = '\xff';
constexpr char DONT = '\xfe';
constexpr char DO = '\xfd';
constexpr char WONT = '\xfc';
constexpr char WILL = '\xfb';
constexpr char SB = '\xfa';
constexpr char SE = '\xf0';
constexpr char ECHO_OPT = 1;
constexpr char SGA = 3;
constexpr char BINARY = 0;
constexpr char TTYPE = 24;
constexpr char NAWS = 31;

std::string bytes(std::initializer_list<char> list) {
  return std::string(list);
}

std::string decode(TelnetCodec& codec, const std::string& wire) {
  std::string data;
  codec.receive(wire, data);
  return data;
}

struct DecodeCase {
  const char* name;
  std::string wire;
  std::string data;
};

class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, GivesOnlyTheDataBytes) {
  TelnetCodec codec;
  EXPECT_EQ(decode(codec, GetParam().wire), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Wire, TelnetDecode,
    ::testing::Values(
        DecodeCase{"plain", "abc\x1b[A", "abc\x1b[A"},
        DecodeCase{"iac_iac_is_ff", bytes({'a', IAC, IAC, 'b'}), bytes({'a', IAC, 'b'})},
        DecodeCase{"nop_and_ayt_dropped", bytes({'a', IAC, '\xf1', 'b', IAC, '\xf6', 'c'}), "abc"},
        DecodeCase{"subnegotiation_dropped",
                   bytes({'x', IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, 'y'}), "xy"},
        DecodeCase{"subnegotiation_with_escaped_ff",
                   bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 25, IAC, SE, 'z'}), "z"},
        DecodeCase{"negotiation_dropped", bytes({IAC, WILL, NAWS, 'k', IAC, DO, TTYPE}), "k"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TelnetCodec, CommandSplitAcrossReadsIsStillTakenOut) {
  TelnetCodec codec;
  std::string data;
  codec.receive(bytes({'a', IAC}), data);
  codec.receive(bytes({SB, TTYPE, 0, 'x', 't', 'e', 'r', 'm'}), data);
  codec.receive(bytes({IAC, SE, 'b', IAC}), data);
  codec.receive(bytes({IAC, 'c'}), data);
  EXPECT_EQ(data, bytes({'a', 'b', IAC, 'c'}));
}

TEST(TelnetCodec, SendDoublesEveryFf) {
  TelnetCodec codec;
  codec.send(bytes({'a', IAC, 'b', IAC, IAC}));
  EXPECT_EQ(codec.takeOutgoing(), bytes({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}));
  EXPECT_FALSE(codec.hasOutgoing());
}

struct AnswerCase {
  const char* name;
  std::string request;
  std::string answer;
  std::string repeatAnswer;  // a request already agreed to needs no answer; a refusal is repeated
};

class TelnetAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TelnetAnswer, AnswersOnceAndSanely) {
  TelnetCodec codec;
  decode(codec, GetParam().request);
  EXPECT_EQ(codec.takeOutgoing(), GetParam().answer);
  decode(codec, GetParam().request);
  EXPECT_EQ(codec.takeOutgoing(), GetParam().repeatAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TelnetAnswer,
    ::testing::Values(
        AnswerCase{"refuses_naws", bytes({IAC, WILL, NAWS}), bytes({IAC, DONT, NAWS}),
                   bytes({IAC, DONT, NAWS})},
        AnswerCase{"refuses_to_send_ttype", bytes({IAC, DO, TTYPE}), bytes({IAC, WONT, TTYPE}),
                   bytes({IAC, WONT, TTYPE})},
        AnswerCase{"refuses_client_echo", bytes({IAC, WILL, ECHO_OPT}),
                   bytes({IAC, DONT, ECHO_OPT}), bytes({IAC, DONT, ECHO_OPT})},
        AnswerCase{"agrees_to_echo", bytes({IAC, DO, ECHO_OPT}), bytes({IAC, WILL, ECHO_OPT}), ""},
        AnswerCase{"agrees_to_sga", bytes({IAC, DO, SGA}), bytes({IAC, WILL, SGA}), ""},
        AnswerCase{"agrees_to_binary", bytes({IAC, WILL, BINARY}), bytes({IAC, DO, BINARY}), ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Two peers of our own kind talking: answers settle, nothing bounces back and forth.
TEST(TelnetCodec, NegotiationBetweenTwoPeersSettles) {
  TelnetCodec server;
  TelnetCodec client;
  server.negotiateCharacterMode();
  client.negotiateCharacterMode();
  std::string data;
  for (int round = 0; round < 10; ++round) {
    std::string toClient = server.takeOutgoing();
    std::string toServer = client.takeOutgoing();
    if (toClient.empty() && toServer.empty()) {
      EXPECT_EQ(data, "");
      return;
    }
    client.receive(toClient, data);
    server.receive(toServer, data);
  }
  ADD_FAILURE() << "negotiation still going after 10 rounds";
}

TEST(TelnetCodec, WontAndDontForOptionsThatAreOffNeedNoAnswer) {
  TelnetCodec codec;
  decode(codec, bytes({IAC, WONT, ECHO_OPT, IAC, DONT, SGA, IAC, DONT, NAWS}));
  EXPECT_EQ(codec.takeOutgoing(), "");
}

TEST(TelnetCodec, CharacterModeAsksOnceAndAcceptsTheAnswers) {
  TelnetCodec codec;
  codec.negotiateCharacterMode();
  EXPECT_EQ(codec.takeOutgoing(), bytes({IAC, WILL, ECHO_OPT, IAC, WILL, SGA, IAC, DO, SGA, IAC,
                                         WILL, BINARY, IAC, DO, BINARY}));
  // The client's agreement settles every option without another word from us.
  std::string data = decode(codec, bytes({IAC, DO, ECHO_OPT, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO,
                                          BINARY, IAC, WILL, BINARY, 'q'}));
  EXPECT_EQ(data, "q");
  EXPECT_EQ(codec.takeOutgoing(), "");
}

TEST(TelnetCodec, ClientRefusingCharacterModeGetsNoRepeat) {
  TelnetCodec codec;
  codec.negotiateCharacterMode();
  codec.takeOutgoing();
  decode(codec, bytes({IAC, DONT, ECHO_OPT, IAC, WONT, BINARY}));
  EXPECT_EQ(codec.takeOutgoing(), "");
}

}  // namespace
}  // namespace razized
