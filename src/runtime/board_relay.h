// A caller's call to a board through the gateway: the caller's keys to the board and the board's
// bytes to the caller without I/O, and the loop that relays them until one end ends the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "charset/charset.h"
#include "line/connection.h"
#include "line/io.h"
#include "telnet/telnet_link.h"

namespace razized {

// The key that ends a call: Ctrl-], as telnet clients have it.
inline constexpr char CALL_END_KEY = 0x1D;
// The most that is read from the board at once. The caller takes it before more is read, so a
// board that floods costs the node no more memory than this.
inline constexpr size_t BOARD_READ_BYTES = 4096;

class BoardRelay {
 public:
  // telnet: the board speaks telnet (else raw bytes both ways). utf8Caller: the caller's keys
  // come as UTF-8 and go to the board as CP437.
  BoardRelay(bool telnet, bool utf8Caller);
  ~BoardRelay();
  BoardRelay(const BoardRelay&) = delete;
  BoardRelay& operator=(const BoardRelay&) = delete;

  // The caller's data bytes, as the caller's line gives them: the keys for the board are
  // appended to toBoard. A CR LF or CR NUL is the one key Enter, which goes to a telnet board
  // as CR NUL (unless it agreed to binary: CR), to a raw board as CR. False when Ctrl-] came:
  // the keys before it go, the rest are dropped, and the call is to end.
  bool fromCaller(std::string_view data, std::string& toBoard);
  // The board's bytes as they came: what it shows (CP437 text and ANSI, telnet taken out) is
  // appended to toCaller, telnet's answers to toBoard. False when the board broke telnet (it
  // began what this side refused): nothing from there on is shown, and the call is to end.
  bool fromBoard(std::string_view wire, std::string& toCaller, std::string& toBoard);
  // Why the board's bytes are no longer read; empty while they are.
  std::string stopReason() const;
  // The telnet layer's first protocol error, for the log; empty when none. Cleared by taking it.
  std::string takeError();

 private:
  std::unique_ptr<TelnetLink> telnet_;  // null for a raw board
  bool utf8Caller_;
  Utf8Decoder decoder_;
  bool afterCr_ = false;
  std::string* toCaller_ = nullptr;  // where the board's data goes during fromBoard
  std::string error_;
};

// How a call ended.
enum class CallEnd {
  BoardHungUp,   // the board closed the connection
  CallerEnded,   // the caller pressed Ctrl-]
  CallerHungUp,  // the caller's line is gone
  Stopped,       // a stop signal
  Idle,          // no key within the visit's idle limit
  TimeUp,        // the visit's time ran out
  BoardBroke,    // the board broke telnet, or takes no input
};

// The log's words for how a call ended ("the caller pressed Ctrl-]").
const char* callEndText(CallEnd end);

// The two ends of a call, as the relay sees them; tests put a scripted pair on a virtual clock
// in its place.
class CallEnds {
 public:
  enum Ready : unsigned {
    NOTHING = 0,
    CALLER = 1,  // the caller's line has something to read (or hung up)
    BOARD = 2,   // the board's socket has something to read (or hung up)
    STOP = 4,    // a stop signal
  };
  virtual ~CallEnds() = default;
  // Microseconds on the visit's clock.
  virtual int64_t nowMicros() = 0;
  // Waits up to timeoutMicros (WAIT_FOREVER: no limit) for either end; the ends that are
  // ready, or NOTHING when the time passed.
  virtual unsigned wait(int64_t timeoutMicros) = 0;
  // The caller's data bytes that are there, appended to data; never waits.
  virtual Received readCaller(std::string& data) = 0;
  // At most `most` of the board's bytes that are there, appended to data; never waits.
  virtual ReadStatus readBoard(std::string& data, size_t most) = 0;
  // CP437 for the caller's screen; false when the caller is gone.
  virtual bool writeCaller(std::string_view cp437) = 0;
  // Bytes for the board; false when it is gone or takes none.
  virtual bool writeBoard(std::string_view bytes) = 0;
};

// The visit's limits, which hold during a call.
struct CallLimits {
  int64_t lastKeyMicros = 0;    // the caller's last key before the call
  int64_t idleMicros = 0;       // 0: no idle limit
  int64_t timeUpAtMicros = -1;  // -1: no time limit
};

struct CallTally {
  CallEnd end = CallEnd::BoardHungUp;
  uint64_t toBoard = 0;       // bytes sent to the board
  uint64_t fromBoard = 0;     // bytes read from it
  int64_t lastKeyMicros = 0;  // the caller's last key, for the visit's idle limit after the call
  std::string why;            // for BoardBroke: what the board did
};

// Relays until the call ends. Neither end is closed here.
CallTally relayCall(CallEnds& ends, BoardRelay& relay, const CallLimits& limits);

}  // namespace razized
