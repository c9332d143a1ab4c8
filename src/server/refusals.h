// Refused calls in the server's log: at most one line per address per window, with a count.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace razized {

// The first refused call from an address is logged at once; the others within the window that
// line opens are counted and said in one line when it ends, and a window goes on while calls
// keep being refused. A host that floods the server with calls writes a line a window, not a
// line a call. Addresses beyond the table's size share one entry, "other addresses".
class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;

  RefusalLog(std::chrono::milliseconds window, size_t maxAddresses);

  // A call from address (peer: the address with its port) was refused because of why. Returns
  // the line to log now, or "" when it is counted for later.
  std::string refused(const std::string& address, const std::string& peer, const std::string& why,
                      Clock::time_point now);
  // The lines of the windows that ended by now, with their counts.
  std::vector<std::string> due(Clock::time_point now);
  // The lines of every open window that counted calls, as the server stops; none stays open.
  std::vector<std::string> finish();
  // When the next window ends; nullopt when none is open.
  std::optional<Clock::time_point> nextDue() const;

 private:
  struct Window {
    Clock::time_point ends;
    int more = 0;     // calls refused since the line that opened the window
    std::string why;  // why the last of them was refused
  };

  std::string countLine(const std::string& address, const Window& w) const;

  std::chrono::milliseconds window_;
  size_t maxAddresses_;
  std::map<std::string, Window> windows_;
};

}  // namespace razized
