// The refusal log: a window per address, the first call said at once, the rest counted.
#include "server/refusals.h"

namespace razized {

namespace {

const std::string OTHERS = "other addresses";

std::string spanText(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

}  // namespace

RefusalLog::RefusalLog(std::chrono::milliseconds window, size_t maxAddresses)
    : window_(window), maxAddresses_(maxAddresses) {}

std::string RefusalLog::refused(const std::string& address, const std::string& peer,
                                const std::string& why, Clock::time_point now) {
  std::string key = address;
  if (windows_.find(key) == windows_.end() && windows_.size() >= maxAddresses_) key = OTHERS;
  auto it = windows_.find(key);
  if (it != windows_.end()) {
    ++it->second.more;
    it->second.why = why;
    return "";
  }
  windows_[key] = Window{now + window_, 0, why};
  return "call from " + peer + " refused: " + why;
}

std::vector<std::string> RefusalLog::due(Clock::time_point now) {
  std::vector<std::string> lines;
  for (auto it = windows_.begin(); it != windows_.end();) {
    Window& w = it->second;
    if (w.ends > now) {
      ++it;
      continue;
    }
    if (w.more == 0) {
      it = windows_.erase(it);
      continue;
    }
    lines.push_back(countLine(it->first, w));
    // Calls may still be coming: the next ones are counted for the next window.
    w = Window{now + window_, 0, w.why};
    ++it;
  }
  return lines;
}

std::vector<std::string> RefusalLog::finish() {
  std::vector<std::string> lines;
  for (const auto& [address, w] : windows_) {
    if (w.more > 0) lines.push_back(countLine(address, w));
  }
  windows_.clear();
  return lines;
}

std::string RefusalLog::countLine(const std::string& address, const Window& w) const {
  return address + ": " + std::to_string(w.more) + (w.more == 1 ? " more call" : " more calls") +
         " refused in the last " + spanText(window_) + " (" + w.why + ")";
}

std::optional<RefusalLog::Clock::time_point> RefusalLog::nextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [address, w] : windows_) {
    if (!next || w.ends < *next) next = w.ends;
  }
  return next;
}

}  // namespace razized
