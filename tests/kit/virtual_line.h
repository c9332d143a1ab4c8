// A caller's line on a virtual clock, for tests and fuzzers: input that arrives at set times, a
// hang-up at its time, every send and every wait recorded, no real time spent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "line/connection.h"

namespace razized {

class VirtualLine : public Connection {
 public:
  struct Wait {
    int64_t atMicros;
    int64_t timeoutMicros;
  };
  struct Sent {
    int64_t atMicros;
    std::string bytes;
  };

  // onFault hears of what no real line would let happen: a wait without end on a line where
  // nothing more comes (taken then as a hang-up), more receives than the limit (a visit that
  // never ends). Tests fail on it, fuzzers stop.
  explicit VirtualLine(std::function<void(const std::string& what)> onFault = {},
                       int64_t startMicros = 1'000'000)
      : onFault_(std::move(onFault)), now_(startMicros) {}

  // Bytes that arrive at this time (microseconds on the virtual clock).
  VirtualLine& arrive(int64_t atMicros, std::string bytes);
  // The caller hangs up at this time.
  VirtualLine& hangUpAt(int64_t atMicros);
  void setStopSignal(int signal) { stop_ = signal; }
  void failSends() { sendFails_ = true; }
  void advance(int64_t micros) { now_ += micros; }
  void setReceiveLimit(uint64_t receives) { receiveLimit_ = receives; }

  int64_t nowMicros() override { return now_; }
  Received receive(std::string& data, int64_t timeoutMicros) override;
  bool send(std::string_view bytes) override;
  int stopSignal() override { return stop_; }

  const std::vector<Wait>& waits() const { return waits_; }
  const std::vector<Sent>& sent() const { return sent_; }
  std::string allSent() const;
  bool inputLeft() const { return !arrivals_.empty(); }

 private:
  struct Arrival {
    int64_t atMicros;
    std::string bytes;
    bool hangUp;
  };
  void fault(const std::string& what) const;

  std::function<void(const std::string&)> onFault_;
  int64_t now_;
  std::deque<Arrival> arrivals_;
  std::vector<Wait> waits_;
  std::vector<Sent> sent_;
  uint64_t receiveLimit_ = UINT64_MAX;
  int stop_ = 0;
  bool sendFails_ = false;
};

}  // namespace razized
