// fatal: one line on standard error and in the registered log, then abort.
#include "fatal/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace razized {

namespace {

std::function<void(std::string_view)>& registeredLog() {
  static std::function<void(std::string_view)> log;
  return log;
}

}  // namespace

void fatal(std::string_view why) {
  static bool failing = false;  // a log that fails fatally itself is not asked again
  std::string line = "razized: fatal: " + std::string(why) + "\n";
  // One write, no buffer: whatever state the program is in, the line gets out.
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere else to say it; the log below may still hear of it.
  }
  if (!failing && registeredLog()) {
    failing = true;
    registeredLog()("fatal: " + std::string(why));
  }
  std::abort();
}

FatalLog::FatalLog(std::function<void(std::string_view line)> log)
    : previous_(std::exchange(registeredLog(), std::move(log))) {}

FatalLog::~FatalLog() {
  registeredLog() = std::move(previous_);
}

}  // namespace razized
