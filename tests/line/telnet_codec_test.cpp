// The telnet codec on byte vectors: data out of commands, escaping, answers to negotiation.
#include "line/telnet_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

using namespace telnet_bytes;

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

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.wire) << "]";
}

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

// A caller may not switch on compression of its own input: the server never offered it, so the
// marker is taken out and what follows is read as it stands, whole or one byte per read.
std::string deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           text.size());
  out.resize(size);
  return out;
}

const std::string MARKER = bytes({IAC, SB, COMPRESS2, IAC, SE});
const std::string FLOOD(4000, 'q');

struct MarkerCase {
  const char* name;
  std::string wire;
  std::string data;     // what the door gets
  std::string answers;  // what goes back to the peer
  bool logged;          // the unasked marker is named in the protocol error
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.wire) << "]";
}

class UnaskedCompression : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(UnaskedCompression, IsNeverSwitchedOn) {
  for (bool pieces : {false, true}) {
    TelnetCodec codec;
    std::string data;
    if (pieces) {
      for (char c : GetParam().wire) codec.receive(std::string(1, c), data);
    } else {
      codec.receive(GetParam().wire, data);
    }
    EXPECT_EQ(data, GetParam().data) << (pieces ? "byte by byte" : "whole");
    EXPECT_EQ(codec.takeOutgoing(), GetParam().answers);
    std::string error = codec.takeError();
    EXPECT_EQ(error.find("COMPRESS2") != std::string::npos, GetParam().logged) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wire, UnaskedCompression,
    ::testing::Values(MarkerCase{"marker_then_plain_bytes", MARKER + "abc", "abc", "", true},
                      MarkerCase{"data_around_the_marker", "x" + MARKER + "y", "xy", "", true},
                      // Had the marker switched inflation on, the door would get 4000 q's. (This
                      // stream holds no 0xFF, so all of it is data.)
                      MarkerCase{"marker_then_deflated_data", MARKER + deflated(FLOOD) + "!",
                                 deflated(FLOOD) + "!", "", true},
                      MarkerCase{"telnet_goes_on_after_it", MARKER + bytes({IAC, WILL, NAWS, 'k'}),
                                 "k", bytes({IAC, DONT, NAWS}), true},
                      MarkerCase{"with_junk_inside",
                                 bytes({IAC, SB, COMPRESS2, 'z', IAC, IAC, IAC, SE, 'm'}), "m", "",
                                 true},
                      // An escaped 0xFF followed by the same bytes is data, not a marker.
                      MarkerCase{"escaped_ff_is_data", bytes({IAC, IAC, SB, COMPRESS2, 'x'}),
                                 bytes({IAC, SB, COMPRESS2, 'x'}), "", false},
                      MarkerCase{"other_subnegotiations_unchanged",
                                 bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, 'w'}), "w", "",
                                 false}),
    [](const auto& p) { return std::string(p.param.name); });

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

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.request) << "]";
}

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
