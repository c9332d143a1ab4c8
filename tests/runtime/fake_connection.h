// A scripted line for host tests: input that arrives at set times on a virtual clock, every
// send and every wait recorded, no real time spent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/connection.h"

namespace razized {

class FakeConnection : public Connection {
 public:
  struct Wait {
    int64_t atMicros;
    int64_t timeoutMicros;
  };
  struct Sent {
    int64_t atMicros;
    std::string bytes;
  };

  // Bytes that arrive at this time (microseconds on the virtual clock).
  FakeConnection& arrive(int64_t atMicros, std::string bytes) {
    arrivals_.push_back({atMicros, std::move(bytes), false});
    return *this;
  }
  // The caller hangs up at this time.
  FakeConnection& hangUpAt(int64_t atMicros) {
    arrivals_.push_back({atMicros, "", true});
    return *this;
  }
  void setStopSignal(int signal) { stop_ = signal; }
  void failSends() { sendFails_ = true; }
  void advance(int64_t micros) { now_ += micros; }

  int64_t nowMicros() override { return now_; }
  Received receive(std::string& data, int64_t timeoutMicros) override {
    waits_.push_back({now_, timeoutMicros});
    if (stop_ != 0) return Received::Stopped;
    if (timeoutMicros == WAIT_FOREVER && arrivals_.empty()) {
      ADD_FAILURE() << "a wait without end on a line where nothing more comes";
      return Received::Closed;
    }
    bool forever = timeoutMicros == WAIT_FOREVER;
    if (!arrivals_.empty() && (forever || arrivals_.front().atMicros <= now_ + timeoutMicros)) {
      Arrival next = arrivals_.front();
      arrivals_.pop_front();
      if (next.atMicros > now_) now_ = next.atMicros;
      if (next.hangUp) return Received::Closed;
      data += next.bytes;
      return Received::Data;
    }
    now_ += timeoutMicros;
    return Received::Nothing;
  }
  bool send(std::string_view bytes) override {
    if (sendFails_) return false;
    sent_.push_back({now_, std::string(bytes)});
    return true;
  }
  int stopSignal() override { return stop_; }

  const std::vector<Wait>& waits() const { return waits_; }
  const std::vector<Sent>& sent() const { return sent_; }
  std::string allSent() const {
    std::string out;
    for (const auto& s : sent_) out += s.bytes;
    return out;
  }
  bool inputLeft() const { return !arrivals_.empty(); }

 private:
  struct Arrival {
    int64_t atMicros;
    std::string bytes;
    bool hangUp;
  };
  int64_t now_ = 1'000'000;
  std::deque<Arrival> arrivals_;
  std::vector<Wait> waits_;
  std::vector<Sent> sent_;
  int stop_ = 0;
  bool sendFails_ = false;
};

}  // namespace razized
