// The gateway's relay on a virtual clock: what goes each way, how a call ends, and the visit's
// limits during a call.
#include "runtime/board_relay.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "bytes.h"

namespace razized {
namespace {

using namespace telnet_bytes;

constexpr int64_t START = 1'000'000;
constexpr int64_t SECOND = 1'000'000;

// Both ends of a call, scripted on one virtual clock.
class ScriptedCall : public CallEnds {
 public:
  ScriptedCall& caller(int64_t at, std::string data) {
    events_.push_back({at, false, std::move(data), false});
    return *this;
  }
  ScriptedCall& board(int64_t at, std::string data) {
    events_.push_back({at, true, std::move(data), false});
    return *this;
  }
  ScriptedCall& callerHangsUp(int64_t at) {
    events_.push_back({at, false, "", true});
    return *this;
  }
  ScriptedCall& boardHangsUp(int64_t at) {
    events_.push_back({at, true, "", true});
    return *this;
  }

  int64_t nowMicros() override { return now_; }
  unsigned wait(int64_t timeoutMicros) override {
    if (events_.empty()) {
      if (timeoutMicros < 0) {
        ADD_FAILURE() << "a wait without end with nothing more to come";
        return STOP;
      }
      now_ += timeoutMicros;
      return NOTHING;
    }
    const Event& next = events_.front();
    if (timeoutMicros >= 0 && next.at > now_ + timeoutMicros) {
      now_ += timeoutMicros;
      return NOTHING;
    }
    now_ = std::max(now_, next.at);
    return next.board ? BOARD : CALLER;
  }
  Received readCaller(std::string& data) override {
    if (!due(false)) return Received::Nothing;
    Event event = events_.front();
    events_.pop_front();
    if (event.close) return Received::Closed;
    data += event.bytes;
    return Received::Data;
  }
  ReadStatus readBoard(std::string& data, size_t most) override {
    if (!due(true)) return ReadStatus::Nothing;
    Event& event = events_.front();
    if (event.close) {
      events_.pop_front();
      return ReadStatus::Closed;
    }
    size_t n = std::min(most, event.bytes.size());
    largestRead = std::max(largestRead, n);
    data += event.bytes.substr(0, n);
    event.bytes.erase(0, n);
    if (event.bytes.empty()) events_.pop_front();
    return ReadStatus::Data;
  }
  bool writeCaller(std::string_view cp437) override {
    toCaller += cp437;
    return true;
  }
  bool writeBoard(std::string_view data) override {
    toBoard += data;
    return true;
  }

  std::string toCaller;
  std::string toBoard;
  size_t largestRead = 0;

 private:
  struct Event {
    int64_t at;
    bool board;
    std::string bytes;
    bool close;
  };
  bool due(bool board) const {
    return !events_.empty() && events_.front().board == board && events_.front().at <= now_;
  }

  std::deque<Event> events_;
  int64_t now_ = START;
};

CallLimits noLimits() {
  CallLimits limits;
  limits.lastKeyMicros = START;
  return limits;
}

TEST(BoardRelay, RelaysBothWaysUntilTheBoardHangsUp) {
  ScriptedCall call;
  call.board(START, "Welcome\r\n" + bytes({IAC, DO, NAWS}))
      .caller(START + SECOND, "guest\r\n")
      .caller(START + 2 * SECOND, bytes({'y', '\r', '\0'}))
      .board(START + 3 * SECOND, bytes({'\xdb', IAC, IAC, 'x'}))
      .boardHangsUp(START + 4 * SECOND);
  BoardRelay relay(true, false);
  CallTally tally = relayCall(call, relay, noLimits());
  EXPECT_EQ(tally.end, CallEnd::BoardHungUp);
  // CP437 passes as CP437; IAC IAC is the board's 0xFF.
  EXPECT_EQ(hexBytes(call.toCaller), hexBytes("Welcome\r\n" + bytes({'\xdb', IAC, 'x'})));
  // The window size when asked; Enter as telnet's CR NUL, however the caller's line sent it.
  EXPECT_EQ(hexBytes(call.toBoard),
            hexBytes(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}) + "guest" +
                     bytes({'\r', '\0', 'y', '\r', '\0'})));
  EXPECT_EQ(tally.toBoard, call.toBoard.size());
  EXPECT_EQ(tally.fromBoard, 16u);
  EXPECT_EQ(tally.lastKeyMicros, START + 2 * SECOND);
}

TEST(BoardRelay, EnterIsCrOnceTheBoardAgreesToBinary) {
  ScriptedCall call;
  call.board(START, bytes({IAC, DO, BINARY})).caller(START + 1, "a\r\n").boardHangsUp(START + 2);
  BoardRelay relay(true, false);
  relayCall(call, relay, noLimits());
  EXPECT_EQ(hexBytes(call.toBoard), hexBytes(bytes({IAC, WILL, BINARY, 'a', '\r'})));
}

// A board behind a TCP-to-serial gateway speaks no telnet: every byte goes as it is, and Enter
// is the caller's CR.
TEST(BoardRelay, ARawBoardGetsTheCallersBytes) {
  ScriptedCall call;
  call.board(START, bytes({'>', IAC, DO, BINARY}))
      .caller(START + 1, bytes({'a', '\r', '\n', IAC}))
      .boardHangsUp(START + 2);
  BoardRelay relay(false, false);
  relayCall(call, relay, noLimits());
  EXPECT_EQ(hexBytes(call.toCaller), hexBytes(bytes({'>', IAC, DO, BINARY})));
  EXPECT_EQ(hexBytes(call.toBoard), hexBytes(bytes({'a', '\r', IAC})));
}

TEST(BoardRelay, AUtf8CallersKeysGoAsCp437) {
  ScriptedCall call;
  call.caller(START, "\xc3\xa9\xe2\x96\x88\xe2\x82\xac!").boardHangsUp(START + 1);
  BoardRelay relay(true, true);
  relayCall(call, relay, noLimits());
  // é and █ have CP437 bytes; € has none and is no key.
  EXPECT_EQ(hexBytes(call.toBoard), hexBytes("\x82\xdb!"));
}

TEST(BoardRelay, CtrlRightBracketEndsTheCall) {
  ScriptedCall call;
  call.caller(START,
              "ab\x1d"
              "cd")
      .board(START + SECOND, "never shown");
  BoardRelay relay(true, false);
  CallTally tally = relayCall(call, relay, noLimits());
  EXPECT_EQ(tally.end, CallEnd::CallerEnded);
  EXPECT_EQ(call.toBoard, "ab");
  EXPECT_EQ(call.toCaller, "");
}

TEST(BoardRelay, TheCallersHangUpEndsTheCallAtOnce) {
  ScriptedCall call;
  call.board(START, "menu").callerHangsUp(START + SECOND).board(START + 2 * SECOND, "more");
  BoardRelay relay(true, false);
  CallTally tally = relayCall(call, relay, noLimits());
  EXPECT_EQ(tally.end, CallEnd::CallerHungUp);
  EXPECT_EQ(call.nowMicros(), START + SECOND);
  EXPECT_EQ(call.toCaller, "menu");
}

// The board's output is no key: a caller who types nothing is sent back at the idle limit, the
// limit counted from the last key, before the call or during it.
TEST(BoardRelay, TheIdleLimitHoldsDuringACall) {
  CallLimits limits;
  limits.lastKeyMicros = START - 2 * SECOND;
  limits.idleMicros = 10 * SECOND;
  {
    ScriptedCall call;
    call.board(START + SECOND, "news").board(START + 7 * SECOND, "more news");
    BoardRelay relay(true, false);
    CallTally tally = relayCall(call, relay, limits);
    EXPECT_EQ(tally.end, CallEnd::Idle);
    EXPECT_EQ(call.nowMicros(), START + 8 * SECOND);
  }
  {
    ScriptedCall call;
    call.caller(START + 5 * SECOND, "k").board(START + 9 * SECOND, "news");
    BoardRelay relay(true, false);
    CallTally tally = relayCall(call, relay, limits);
    EXPECT_EQ(tally.end, CallEnd::Idle);
    EXPECT_EQ(call.nowMicros(), START + 15 * SECOND);
    EXPECT_EQ(tally.lastKeyMicros, START + 5 * SECOND);
  }
}

TEST(BoardRelay, TheVisitsTimeLimitHoldsDuringACall) {
  CallLimits limits = noLimits();
  limits.timeUpAtMicros = START + 30 * SECOND;
  ScriptedCall call;
  call.caller(START + 10 * SECOND, "x").caller(START + 29 * SECOND, "y");
  BoardRelay relay(true, false);
  CallTally tally = relayCall(call, relay, limits);
  EXPECT_EQ(tally.end, CallEnd::TimeUp);
  EXPECT_EQ(call.nowMicros(), START + 30 * SECOND);
  EXPECT_EQ(call.toBoard, "xy");
}

// A board that sends a megabyte at once is read a bounded piece at a time, each piece on the
// caller's screen before the next is read.
TEST(BoardRelay, AFloodIsReadInBoundedPieces) {
  std::string flood(1 << 20, 'F');
  ScriptedCall call;
  call.board(START, flood).boardHangsUp(START + 1);
  BoardRelay relay(true, false);
  CallTally tally = relayCall(call, relay, noLimits());
  EXPECT_EQ(tally.fromBoard, flood.size());
  EXPECT_EQ(call.toCaller.size(), flood.size());
  EXPECT_LE(call.largestRead, BOARD_READ_BYTES);
}

TEST(BoardRelay, ABoardThatStartsCompressionEndsTheCall) {
  ScriptedCall call;
  call.board(START, "Hi" + bytes({IAC, SB, 86, IAC, SE}) + "\x78\x9c\x01\x02")
      .board(START + 1, "after");
  BoardRelay relay(true, false);
  CallTally tally = relayCall(call, relay, noLimits());
  EXPECT_EQ(tally.end, CallEnd::BoardBroke);
  EXPECT_EQ(tally.why, "the board began compressing its output unasked");
  EXPECT_EQ(call.toCaller, "Hi");
}

}  // namespace
}  // namespace razized
