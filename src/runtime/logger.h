// The sysop's log: one timestamped line per event, with the node number; never the caller's stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace razized {

class Logger {
 public:
  explicit Logger(int node) : node_(node) {}
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends to path (created when missing); empty path: standard error.
  bool open(const std::string& path, std::string& error);
  // One line. Control bytes become '?', CP437 text becomes UTF-8, so a caller's text
  // can never break or forge a line.
  void line(std::string_view text);

 private:
  int node_;
  FILE* file_ = stderr;
  bool own_ = false;
};

// The text of one log line as written, without the newline.
std::string formatLogLine(int node, std::string_view text, long long epochSeconds);

}  // namespace razized
