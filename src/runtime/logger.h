// The sysop's log: one timestamped line per event, saying who wrote it; never the caller's stream.
#pragma once

#include <string>
#include <string_view>

#include "files/descriptor.h"

namespace razized {

class Logger {
 public:
  // Lines say which node wrote them ("node 3").
  explicit Logger(int node) : Logger("node " + std::to_string(node)) {}
  // Lines start with who after the time ("serve").
  explicit Logger(std::string who) : who_(std::move(who)) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends to path (created when missing, readable by owner and group only: it names callers
  // and their addresses); empty path: standard error. A log beside the list at listPath (when
  // given) gets the access of razized's files there (shareLikeTheList): a log that a visit run as
  // root creates stays the list owner's, for the nodes that run as that user.
  bool open(const std::string& path, std::string& error, const std::string& listPath = "");
  // Opens the log's file again by its name (after logrotate moved it away, say); the old file
  // stays open if the new one cannot be. True when there is nothing to reopen (standard error).
  bool reopen(std::string& error);
  // One line, in one write: lines of the server and its nodes never mix within a line.
  // Control bytes become '?', CP437 text becomes UTF-8, so a caller's text can never break
  // or forge a line.
  void line(std::string_view text) const;

 private:
  std::string who_;
  std::string path_;      // empty: standard error
  std::string listPath_;  // the list the log sits beside, if any
  Descriptor own_;        // the log file; none: standard error
};

// True when the log may be written to logFd (standard error, say) without the caller seeing it:
// logFd is open, is no terminal (a terminal there may be the caller's screen) and is not the
// same file as either of the caller's line descriptors (inetd hands a door its socket as 0, 1
// and 2).
bool logIsApartFromLine(int logFd, int lineIn, int lineOut);

// The text of one log line as written, without the newline.
std::string formatLogLine(std::string_view who, std::string_view text, long long epochSeconds);

}  // namespace razized
