// --gateway: which boards a caller can call from the info screen, the call dialled through the
// address policy, and the two real ends of a call (the caller's line and the board's socket).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"
#include "runtime/board_relay.h"

namespace razized {

// The words on the info screen's free row for a board that can be called.
inline constexpr const char* CALL_OFFER = "C: call this board  (Ctrl-] hangs up)";
// The longest a call may take to connect.
inline constexpr int64_t CALL_CONNECT_MICROS = 10'000'000;
// How long a board may take none of the caller's keys before the call counts as broken.
inline constexpr int64_t BOARD_WRITE_STALL_MICROS = 30'000'000;

// The kinds of board the gateway calls, one row each.
struct CallKind {
  const char* name;  // the address kind's name, for the log
  bool telnet;       // telnet is spoken to the board (else raw bytes)
};

// A board the gateway can call.
struct CallTarget {
  std::string board;  // its name, for the caller and the log
  std::string host;
  uint16_t port = 0;
  CallKind kind{};
  // host:port, for messages.
  std::string where() const;
};

// The board's address read as the list reads it, when it is one the gateway calls (telnet or
// raw, a host and a port); nullopt for a phone number, SSH, RLogin or nothing usable.
std::optional<CallTarget> callTarget(const HostBoardFields& board);

struct Dialed {
  int fd = -1;              // the connected socket (non-blocking, close-on-exec), or -1
  std::string address;      // the address connected to, for the log
  std::string error;        // why there is no call ("refused by policy: loopback address", ...)
  bool callerGone = false;  // the caller hung up while the call was dialled
};

// Connects to the board: each address its host resolves to in turn, each first put to the
// address policy (the port always; the address, its kind and the machine's own addresses
// unless allowPrivate), all of it within timeoutMicros. wakeFd (-1: none) ends the wait at once
// when it becomes readable (a stop signal), and so does a hang-up on callerFd (-1: none), the
// caller's line.
Dialed dialBoard(const CallTarget& target, bool allowPrivate, int64_t timeoutMicros, int wakeFd,
                 int callerFd = -1);

// The real ends of a call: the caller's line (polled on its descriptor) and the board's socket,
// with the stop signals watched. The socket is closed with this object.
class SocketCallEnds : public CallEnds {
 public:
  // writeCaller: the host's way to put CP437 on the caller's screen (in the caller's charset).
  SocketCallEnds(Connection& caller, int boardFd, std::function<bool(std::string_view)> toCaller);
  ~SocketCallEnds() override;
  SocketCallEnds(const SocketCallEnds&) = delete;
  SocketCallEnds& operator=(const SocketCallEnds&) = delete;

  int64_t nowMicros() override;
  unsigned wait(int64_t timeoutMicros) override;
  Received readCaller(std::string& data) override;
  ReadStatus readBoard(std::string& data, size_t most) override;
  bool writeCaller(std::string_view cp437) override;
  bool writeBoard(std::string_view bytes) override;

 private:
  Connection& caller_;
  int board_;
  std::function<bool(std::string_view)> toCaller_;
};

}  // namespace razized
