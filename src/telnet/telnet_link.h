// One end of a telnet connection without I/O: libtelnet behind the guard that never lets
// compression start, with the options each of razized's three telnet roles agrees to. The peer's
// bytes in; their data handed on; what libtelnet answers or sends kept for the caller to write.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "telnet/telnet_wire.h"

struct telnet_t;
union telnet_event_t;

namespace razized {

// Which end razized is, and so which options it agrees to.
enum class TelnetRole {
  // The door's end of a caller's line: it will echo, and agrees to suppress-go-ahead and binary
  // both ways; every other option is refused.
  Server,
  // The board checker: every option is refused.
  Refuser,
  // A caller's terminal calling a board: the board may echo; suppress-go-ahead and binary both
  // ways; it tells its window size (80 by 25) and its terminal type ("ansi") when asked.
  Terminal,
};

// The window and the terminal type a Terminal tells the board.
inline constexpr int TERMINAL_COLUMNS = 80;
inline constexpr int TERMINAL_ROWS = 25;
inline constexpr const char* TERMINAL_TYPE = "ansi";

struct TelnetSettings {
  TelnetRole role = TelnetRole::Server;
  MarkerPolicy onMarker = MarkerPolicy::Drop;
  size_t subnegotiationLimit = 0;      // 0: libtelnet's own bound
  std::string_view peer = "the peer";  // for the log's words
};

class TelnetLink {
 public:
  struct Handlers {
    std::function<void(std::string_view data)> data;        // the peer's data bytes
    std::function<void(const std::string& message)> error;  // a protocol error or warning
  };

  TelnetLink(TelnetSettings settings, Handlers handlers);
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // False when libtelnet could not be set up (no memory): the link then does nothing.
  bool valid() const { return telnet_ != nullptr; }
  // Bytes from the peer, as they came. False once the reading has stopped (see stopReason): the
  // bytes from the one that stopped it on are not read.
  bool receive(std::string_view bytes);
  // Data for the peer, every 0xFF doubled, appended to the outgoing bytes.
  void send(std::string_view data);
  // Keys typed for the peer: as send, but a CR goes as CR NUL (telnet's bare carriage return)
  // unless the peer agreed that this side sends binary.
  void sendTyped(std::string_view keys);
  // The Server's opening: WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD, WILL and DO BINARY.
  void offerCharacterMode();
  // The bytes to write to the peer, taken out.
  std::string takeOutgoing();
  bool hasOutgoing() const { return !outgoing_.empty(); }

  // The peer agreed (DO BINARY) that this side sends 8-bit data as it is.
  bool sendsBinary() const { return sendsBinary_; }
  // The peer said it echoes (WILL ECHO, agreed to).
  bool peerEchoes() const { return peerEchoes_; }
  // Why the reading stopped; empty while it goes on.
  const std::string& stopReason() const { return stopReason_; }
  // True if libtelnet ever began to inflate: the guard sees that it never does.
  bool inflated() const { return inflated_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void negotiate(unsigned char command, unsigned char option);
  void stop(std::string reason);

  TelnetSettings settings_;
  Handlers handlers_;
  TelnetWire wire_;
  telnet_t* telnet_;
  std::string screened_;  // what the guard let through of the last bytes, for libtelnet
  std::string outgoing_;
  std::string stopReason_;
  bool sendsBinary_ = false;
  bool peerEchoes_ = false;
  bool inflated_ = false;
};

}  // namespace razized
