// A minimal Host for the fuzzers: output and log dropped, input from a caller-supplied poll.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace razized::fuzz {

class FuzzHost : public Host {
 public:
  explicit FuzzHost(std::string directory) : directory_(std::move(directory)) {
    caller_.name = "Fuzz";
    caller_.flags = CALLER_FLAG_DOOR;
  }

  // What peekKey answers; by default nothing is ever waiting.
  std::function<uint8_t()> poll;
  uint64_t polls = 0;
  uint64_t bytesWritten = 0;
  uint64_t logLines = 0;
  uint64_t listChanges = 0;

  void write(std::string_view bytes) override { bytesWritten += bytes.size(); }
  void control(char) override { ++bytesWritten; }
  void delay(uint32_t) override {}
  void menuFunction(int16_t, const char*) override {}
  void inputField(char* buffer, int16_t, int16_t) override { buffer[0] = '\0'; }
  void installHandler(int16_t, KeyHandler) override {}
  void showFile(const char*, const char*) override {}
  uint8_t peekKey() override {
    ++polls;
    return poll ? poll() : 0;
  }
  void clearToEol() override {}
  const CallerRecord& callerRecord() const override { return caller_; }
  const std::string& directory() const override { return directory_; }
  void recordListChange(ListChange, std::span<const std::string> lines) override {
    ++listChanges;
    // Every change is of one board: its ten lines.
    if (lines.size() != 10) __builtin_trap();
  }
  void log(std::string_view line) override {
    ++logLines;
    // A log line is for the sysop's log: it must be one line.
    if (line.find('\n') != std::string_view::npos) __builtin_trap();
  }

 private:
  CallerRecord caller_;
  std::string directory_;
};

}  // namespace razized::fuzz
