// The caller's line as the host sees it: data bytes in and out, a clock, and stop requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line/io.h"
#include "line/telnet_codec.h"

namespace razized {

// A receive's timeout that has no limit: the wait lasts until input, a hang-up or a stop signal.
inline constexpr int64_t WAIT_FOREVER = -1;

enum class Received {
  Data,     // data bytes were appended
  Nothing,  // the time passed (or only telnet commands came)
  Closed,   // the caller is gone
  Stopped,  // a stop signal arrived (see stopSignal)
};

// The host's view of its I/O; tests put a scripted line in its place.
class Connection {
 public:
  virtual ~Connection() = default;
  // Microseconds on a monotonic clock.
  virtual int64_t nowMicros() = 0;
  // Waits up to timeoutMicros (0: only looks; WAIT_FOREVER: no limit) for input and appends its
  // data bytes. A stop signal ends the wait at once.
  virtual Received receive(std::string& data, int64_t timeoutMicros) = 0;
  // Sends data bytes, all of them; false when the caller is gone.
  virtual bool send(std::string_view data) = 0;
  // The signal that asked the run to stop, or 0.
  virtual int stopSignal() = 0;
  // The descriptor to poll for the caller's input beside another (a call through the gateway),
  // or -1 for a line that has none.
  virtual int descriptor() const { return -1; }
};

// A real line on file descriptors: a terminal or a pipe (raw bytes), or a telnet socket. The
// descriptors' flags are left as they were given (see LineEnd); the waits watch the stop
// signals (StopSignals) too.
class FdConnection : public Connection {
 public:
  // telnet: decode and encode the telnet protocol on these descriptors.
  FdConnection(int inFd, int outFd, bool telnet);

  int64_t nowMicros() override;
  Received receive(std::string& data, int64_t timeoutMicros) override;
  bool send(std::string_view data) override;
  int stopSignal() override;
  int descriptor() const override { return in_.fd(); }

  // Telnet only: asks the peer for a character-at-a-time session.
  bool negotiateCharacterMode();
  // A protocol error the peer made, for the log; empty when none.
  std::string takeTelnetError();
  // How long a caller that takes no output may hold a write before counting as gone.
  void setWriteStallLimitMicros(int64_t micros) { stallLimit_ = micros; }

 private:
  bool sendWire(std::string_view bytes);
  bool flushTelnetAnswers();

  LineEnd in_;
  LineEnd out_;
  std::string wire_;  // the bytes of the last read
  std::unique_ptr<TelnetCodec> telnet_;
  int64_t stallLimit_ = 300'000'000;
};

}  // namespace razized
