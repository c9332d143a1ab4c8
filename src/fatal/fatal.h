// Impossible states: the program says why, on standard error and in the log, and aborts.
#pragma once

#include <functional>
#include <string_view>

namespace razized {

// A state the code rules out has come about: writes why to standard error and to the log of the
// run (when one is registered), then aborts, leaving a core where the system keeps one. For
// faults of the program only; every failure of the world outside has its own handling.
[[noreturn]] void fatal(std::string_view why);

// Registers the log that fatal writes to besides standard error, for as long as it lives.
class FatalLog {
 public:
  explicit FatalLog(std::function<void(std::string_view line)> log);
  ~FatalLog();
  FatalLog(const FatalLog&) = delete;
  FatalLog& operator=(const FatalLog&) = delete;

 private:
  std::function<void(std::string_view)> previous_;
};

}  // namespace razized
