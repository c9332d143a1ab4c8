// The gateway's relay: keys and Enter for the board, the board's telnet read as a terminal reads
// it, and the loop that waits on both ends within the visit's limits.
#include "runtime/board_relay.h"

#include <algorithm>

namespace razized {

namespace {

// A negative wait means no limit, which a plain minimum would wrongly pick as the shortest:
// sooner(-1, 500) is 500, sooner(300, 500) is 300.
int64_t sooner(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

// For a raw board telnet_ stays null, and the other methods choose their path by that. The
// handlers hold this object's address, so it must stay where it was built while the link lives.
BoardRelay::BoardRelay(bool telnet, bool utf8Caller) : utf8Caller_(utf8Caller) {
  if (!telnet) return;
  telnet_ = std::make_unique<TelnetLink>(
      TelnetSettings{TelnetRole::Terminal, MarkerPolicy::Stop, 0, "the board"},
      TelnetLink::Handlers{[this](std::string_view data) {
                             if (toCaller_ != nullptr) toCaller_->append(data);
                           },
                           [this](const std::string& message) {
                             // Later errors are dropped until takeError empties error_, so the log
                             // gets the one that came first.
                             if (error_.empty()) error_ = message;
                           }});
}

BoardRelay::~BoardRelay() = default;

bool BoardRelay::fromCaller(std::string_view data, std::string& toBoard) {
  std::string keys;
  bool goOn = true;
  for (char c : data) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Tested before any decoding, which is sound for UTF-8 too: the bytes of a multi-byte sequence
    // are all 0x80 or above, so 0x1D cannot be part of one.
    if (c == CALL_END_KEY) {
      goOn = false;
      break;
    }
    // The caller's line sends Enter as CR LF or CR NUL, as telnet has it: one key.
    if (afterCr_ && (c == '\n' || c == '\0')) {
      // Cleared so that one byte at most is swallowed: CR LF LF gives CR and then LF. The flag
      // outlives the call, so a CR that ends one read and the LF that begins the next are still
      // one Enter.
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    // Plain ASCII skips the decoder unless a sequence is open; then the decoder must see the byte,
    // to learn that the sequence was broken off.
    if (!utf8Caller_ || (byte < 0x80 && !decoder_.pending())) {
      keys += c;
      continue;
    }
    char32_t ch = decoder_.feed(byte);
    if (ch == 0) continue;  // a sequence still open
    // For example C3 A9: the first byte yields 0, the second U+00E9, which goes to the board as
    // the single CP437 byte 0x82.
    int cp437 = unicodeToCp437(ch);
    if (cp437 > 0) keys += static_cast<char>(cp437);  // one CP437 cannot show is no key
  }
  if (!telnet_) {
    toBoard += keys;
  } else {
    telnet_->sendTyped(keys);
    toBoard += telnet_->takeOutgoing();
  }
  return goOn;
}

bool BoardRelay::fromBoard(std::string_view wire, std::string& toCaller, std::string& toBoard) {
  if (!telnet_) {
    toCaller.append(wire);
    return true;
  }
  // The data handler appends through this pointer while receive runs. It is reset right after, as
  // the string belongs to the caller and may be gone by the next call.
  toCaller_ = &toCaller;
  bool goOn = telnet_->receive(wire);
  toCaller_ = nullptr;
  // Collected even when receive returned false, so relayCall can still send the answers before it
  // ends the call.
  toBoard += telnet_->takeOutgoing();
  return goOn;
}

std::string BoardRelay::stopReason() const {
  return telnet_ ? telnet_->stopReason() : "";
}

std::string BoardRelay::takeError() {
  std::string out;
  out.swap(error_);
  return out;
}

// A new CallEnd value needs its own case here, or the log gets an empty text.
const char* callEndText(CallEnd end) {
  switch (end) {
    case CallEnd::BoardHungUp:
      return "the board hung up";
    case CallEnd::CallerEnded:
      return "the caller pressed Ctrl-]";
    case CallEnd::CallerHungUp:
      return "the caller hung up";
    case CallEnd::Stopped:
      return "stopped by a signal";
    case CallEnd::Idle:
      return "no key within the idle limit";
    case CallEnd::TimeUp:
      return "the caller's time ran out";
    case CallEnd::BoardBroke:
      return "the board broke the connection's rules";
  }
  return "";
}

// Each turn checks the limits, sleeps no longer than the nearest one, then serves the caller
// before the board. Output is written in the same turn as the input that caused it, so nothing is
// left over when the next wait begins.
CallTally relayCall(CallEnds& ends, BoardRelay& relay, const CallLimits& limits) {
  CallTally tally;
  tally.lastKeyMicros = limits.lastKeyMicros;
  std::string callerData;
  std::string boardWire;
  std::string toBoard;
  std::string toCaller;
  auto sendToBoard = [&]() {
    if (toBoard.empty()) return true;
    tally.toBoard += toBoard.size();
    bool sent = ends.writeBoard(toBoard);
    toBoard.clear();
    return sent;
  };
  for (;;) {
    const int64_t now = ends.nowMicros();
    int64_t wait = WAIT_FOREVER;
    if (limits.idleMicros > 0) {
      // With a last key at 100 s and a limit of 300 s, a turn at 250 s waits at most 150 s, and
      // one at 400 s ends the call. As this is worked out every turn, a board that keeps sending
      // does not put the limit off.
      int64_t idleAt = tally.lastKeyMicros + limits.idleMicros;
      if (now >= idleAt) {
        tally.end = CallEnd::Idle;
        return tally;
      }
      wait = idleAt - now;
    }
    if (limits.timeUpAtMicros >= 0) {
      if (now >= limits.timeUpAtMicros) {
        tally.end = CallEnd::TimeUp;
        return tally;
      }
      wait = sooner(wait, limits.timeUpAtMicros - now);
    }
    const unsigned ready = ends.wait(wait);
    // Comes before both ends, so a stop signal wins over data that is ready at the same moment.
    if (ready & CallEnds::STOP) {
      tally.end = CallEnd::Stopped;
      return tally;
    }
    if (ready & CallEnds::CALLER) {
      callerData.clear();
      switch (ends.readCaller(callerData)) {
        case Received::Closed:
          tally.end = CallEnd::CallerHungUp;
          return tally;
        case Received::Stopped:
          tally.end = CallEnd::Stopped;
          return tally;
        case Received::Nothing:
          break;
        case Received::Data:
          // A key (not a NUL, not an Enter's second half alone) puts off the idle limit.
          if (std::any_of(callerData.begin(), callerData.end(), [](char c) { return c != 0; })) {
            tally.lastKeyMicros = ends.nowMicros();
          }
          bool goOn = relay.fromCaller(callerData, toBoard);
          // Sent before goOn is looked at, so keys typed ahead of Ctrl-] still reach the board.
          if (!sendToBoard()) {
            tally.end = CallEnd::BoardBroke;
            tally.why = "the board takes no input";
            return tally;
          }
          if (!goOn) {
            tally.end = CallEnd::CallerEnded;
            return tally;
          }
          break;
      }
    }
    if (ready & CallEnds::BOARD) {
      boardWire.clear();
      switch (ends.readBoard(boardWire, BOARD_READ_BYTES)) {
        case ReadStatus::Closed:
          tally.end = CallEnd::BoardHungUp;
          return tally;
        case ReadStatus::Nothing:
          break;
        case ReadStatus::Data: {
          // Counts the bytes as they came off the wire, telnet commands included, so it can be
          // more than the caller was shown.
          tally.fromBoard += boardWire.size();
          toCaller.clear();
          bool goOn = relay.fromBoard(boardWire, toCaller, toBoard);
          // What the board showed before it broke telnet is still written; goOn is tested only
          // after both ends have had their bytes.
          if (!toCaller.empty() && !ends.writeCaller(toCaller)) {
            tally.end = CallEnd::CallerHungUp;
            return tally;
          }
          if (!sendToBoard()) {
            tally.end = CallEnd::BoardBroke;
            tally.why = "the board takes no input";
            return tally;
          }
          if (!goOn) {
            tally.end = CallEnd::BoardBroke;
            tally.why = "the board " + relay.stopReason();
            return tally;
          }
          break;
        }
      }
    }
  }
}

}  // namespace razized
