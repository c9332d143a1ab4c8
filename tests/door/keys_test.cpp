// Key input: decoding of input bytes and cursor sequences, the ESC wait, the local key handler.
#include "term/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "door_fixture.h"

namespace razized {
namespace {

using KeysTest = DoorTest;

// One row of the decoding table. Keys are signed 16-bit values: an input byte from 0x80 up comes
// out negative, and a captured local key can be a code as large as 0x5000.
struct DecodeCase {
  const char* name;
  std::string input;
  std::vector<int16_t> keys;  // readKey results in order; a final 0 follows them
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DecodeCase. Without it a failure would show the row as raw object bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.input) << "]";
}

class KeyDecodeTest : public DoorTest, public ::testing::WithParamInterface<DecodeCase> {};

// Reads the keys in order, then once more: the extra 0 shows that the stream gave no surplus key,
// and scriptDone that no typed byte was left unread. For the "Nothing" row the loop is skipped and
// only these last two checks run.
TEST_P(KeyDecodeTest, GivesTheseKeys) {
  const DecodeCase& c = GetParam();
  host.type(c.input);
  for (size_t i = 0; i < c.keys.size(); ++i) {
    EXPECT_EQ(readKey(), c.keys[i]) << "key " << i;
  }
  EXPECT_EQ(readKey(), 0);
  EXPECT_TRUE(host.scriptDone());
}

// Bytes are widened as signed values: 0xE0 is 224, and 224 - 256 gives -32. After ESC [ exactly
// one more byte is decoded, so "1~" gives '1' as the final byte and '~' as a separate key. A hex
// escape takes in any hex digits that follow it, so a letter from A to F cannot come straight
// after \x1b in one literal.
INSTANTIATE_TEST_SUITE_P(
    Streams, KeyDecodeTest,
    ::testing::Values(
        DecodeCase{"Nothing", "", {}}, DecodeCase{"Letter", "a", {'a'}},
        DecodeCase{"Enter", "\r", {13}}, DecodeCase{"Digits", "8246", {'8', '2', '4', '6'}},
        DecodeCase{"HighByteIsNegative", "\xE0", {-32}},
        DecodeCase{"ByteFFIsMinusOne", "\xFF", {-1}}, DecodeCase{"Up", "\x1b[A", {KEY_UP}},
        DecodeCase{"Down", "\x1b[B", {KEY_DOWN}}, DecodeCase{"Right", "\x1b[C", {KEY_RIGHT}},
        DecodeCase{"Left", "\x1b[D", {KEY_LEFT}}, DecodeCase{"Home", "\x1b[H", {KEY_HOME}},
        DecodeCase{"End", "\x1b[K", {KEY_END}}, DecodeCase{"UnknownFinalE", "\x1b[E", {'E'}},
        DecodeCase{"UnknownFinalF", "\x1b[F", {'F'}}, DecodeCase{"UnknownFinalG", "\x1b[G", {'G'}},
        DecodeCase{"UnknownFinalI", "\x1b[I", {'I'}}, DecodeCase{"UnknownFinalJ", "\x1b[J", {'J'}},
        DecodeCase{"LowerCaseIsNotACursorKey", "\x1b[a", {'a'}},
        DecodeCase{"HighFinalByte", "\x1b[\xE0", {-32}},
        DecodeCase{"ParameterSplitsIntoKeys", "\x1b[1~", {'1', '~'}},
        DecodeCase{"EscThenLetterDropsEsc", "\x1bx", {'x'}},
        DecodeCase{"EscEsc", "\x1b\x1b", {0x1B}},
        DecodeCase{"Ss3IsNotDecoded", "\x1bOA", {'O', 'A'}},
        DecodeCase{"TwoSequences", "\x1b[A\x1b[B", {KEY_UP, KEY_DOWN}},
        DecodeCase{"SequenceThenText", "\x1b[Cq", {KEY_RIGHT, 'q'}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(KeysTest, NothingWaitingReturnsAtOnce) {
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(host.polls(), 1u);
}

// One poll fetches the ESC and ESC_WAIT_POLLS empty ones follow; the poll that would fetch 'A'
// belongs to the next call.
TEST_F(KeysTest, EscAloneWaitsExactlyOneThousandPolls) {
  host.type("\x1b").emptyPolls(ESC_WAIT_POLLS).type("A");
  EXPECT_EQ(readKey(), 0x1B);
  EXPECT_EQ(host.polls(), 1u + ESC_WAIT_POLLS);
  EXPECT_EQ(readKey(), 'A');  // the late byte is an ordinary key
}

// The '[' arrives on the very last poll of the wait. The count is 1 for the ESC, ESC_WAIT_POLLS up
// to and including '[', and 1 more for 'A'.
TEST_F(KeysTest, ByteOnTheLastPollOfTheWaitStillFollowsEsc) {
  host.type("\x1b").emptyPolls(ESC_WAIT_POLLS - 1).type("[A");
  EXPECT_EQ(readKey(), KEY_UP);
  EXPECT_EQ(host.polls(), 1u + ESC_WAIT_POLLS + 1);
  EXPECT_EQ(readKey(), 0);
}

TEST_F(KeysTest, ByteOnePollAfterTheWaitIsItsOwnKey) {
  host.type("\x1b").emptyPolls(ESC_WAIT_POLLS).type("[A");
  EXPECT_EQ(readKey(), 0x1B);
  EXPECT_EQ(readKey(), '[');
  EXPECT_EQ(readKey(), 'A');
}

// The long wait applies only to the byte after ESC. Once '[' is read, the final byte gets a single
// poll, and if that is empty the two bytes already read are dropped.
TEST_F(KeysTest, SequenceBrokenAfterBracketLosesEscAndBracket) {
  host.type("\x1b[").emptyPolls(1).type("A");
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(host.polls(), 3u);  // ESC, [, and one poll for the final byte
  EXPECT_EQ(readKey(), 'A');
}

// An empty poll for the final byte ends like any read without input, so the captured key is handed
// out instead of 0.
TEST_F(KeysTest, SequenceBrokenAfterBracketGivesThePendingKey) {
  EXPECT_EQ(localKeyHook(KEY_HOME), 1);
  host.type("\x1b[").emptyPolls(1).type("A");
  EXPECT_EQ(readKey(), KEY_HOME);
  EXPECT_EQ(readKey(), 'A');
  EXPECT_EQ(readKey(), 0);
}

TEST_F(KeysTest, EscWaitDoesNotLookAtThePendingKey) {
  EXPECT_EQ(localKeyHook(KEY_DOWN), 1);
  host.type("\x1b").emptyPolls(ESC_WAIT_POLLS);
  EXPECT_EQ(readKey(), 0x1B);
  EXPECT_EQ(readKey(), KEY_DOWN);
  EXPECT_EQ(readKey(), 0);
}

// The whole code is compared, not just its high byte: 0x4800 is taken, 0x4801 is not. The reset
// keeps a key left by one row from reaching the next, and the second read shows that reading
// empties the slot.
TEST_F(KeysTest, HandlerTakesExactlyItsTableOfCodes) {
  struct Case {
    int16_t code;
    int16_t taken;
  } cases[] = {{0x2E00, 1}, {0x3B00, 1}, {0x4700, 1}, {0x4800, 1}, {0x4B00, 1},
               {0x4D00, 1}, {0x4F00, 1}, {0x5000, 1}, {0x4900, 0}, {0x5100, 0},
               {0x4801, 0}, {0x0041, 0}, {13, 0},     {0, 0},      {-1, 0}};
  for (const Case& c : cases) {
    resetKeyInput();
    EXPECT_EQ(localKeyHook(c.code), c.taken) << std::hex << c.code;
    EXPECT_EQ(readKey(), c.taken ? c.code : 0) << std::hex << c.code;
    EXPECT_EQ(readKey(), 0);
  }
}

TEST_F(KeysTest, RefusedCodeLeavesThePendingKeyAlone) {
  EXPECT_EQ(localKeyHook(KEY_UP), 1);
  EXPECT_EQ(localKeyHook(0x4900), 0);  // Page Up is not in the table
  EXPECT_EQ(readKey(), KEY_UP);
}

TEST_F(KeysTest, SecondCapturedKeyReplacesTheFirst) {
  EXPECT_EQ(localKeyHook(KEY_UP), 1);
  EXPECT_EQ(localKeyHook(KEY_LEFT), 1);
  EXPECT_EQ(readKey(), KEY_LEFT);
  EXPECT_EQ(readKey(), 0);
}

// Input bytes go first, including a whole cursor sequence; the captured key comes out only on the
// read that finds no byte.
TEST_F(KeysTest, PendingKeyWaitsWhileBytesKeepArriving) {
  EXPECT_EQ(localKeyHook(KEY_END), 1);
  host.type("ab\x1b[B");
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 'b');
  EXPECT_EQ(readKey(), KEY_DOWN);
  EXPECT_EQ(readKey(), KEY_END);
  EXPECT_EQ(readKey(), 0);
}

TEST_F(KeysTest, HandlerCalledByTheHostDuringPollsReachesReadKey) {
  // The host calls the handler between polls, as a local keyboard would.
  host.installHandler(HANDLER_LOCAL_KEY, localKeyHook);
  // The empty poll matters: the second read must find no byte before it turns to the key that the
  // handler stored.
  host.type("x").localKey(KEY_RIGHT).emptyPolls(1);
  EXPECT_EQ(readKey(), 'x');
  EXPECT_EQ(readKey(), KEY_RIGHT);
  EXPECT_EQ(host.localKeyResults(), std::vector<int16_t>{1});
}

TEST_F(KeysTest, ResetEmptiesThePendingSlot) {
  EXPECT_EQ(localKeyHook(KEY_UP), 1);
  resetKeyInput();
  EXPECT_EQ(readKey(), 0);
}

}  // namespace
}  // namespace razized
