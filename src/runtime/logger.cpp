// The log: a file opened for appending (or standard error), a line per event, written at once.
#include "runtime/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "charset/charset.h"
#include "files/descriptor.h"
#include "files/files.h"

namespace razized {

namespace {

// Builds timestamped lines and writes them to the opened file, or to standard error while own_ is
// empty. line has formatLogLine put the time and who_ before the text, whose control bytes
// cleanText replaces first. open sets own_, path_ and listPath_ together, and reopen runs it again
// with the stored paths.
std::string cleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Compared unsigned, because 0x82 in a signed char is negative and would count as below 0x20.
    uint8_t byte = static_cast<uint8_t>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return cp437ToUtf8(out);
}

}  // namespace

bool Logger::open(const std::string& path, std::string& error, const std::string& listPath) {
  if (path.empty()) return true;
  mode_t mode = listPath.empty() ? 0640 : sharedFileModeFor(listPath);
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
  if (!fd) {
    error = "cannot open log file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!listPath.empty()) shareLikeTheList(path, listPath);
  // No member changes before this point, so a failed open leaves the log in use as it was.
  own_ = std::move(fd);
  path_ = path;
  listPath_ = listPath;
  return true;
}

bool Logger::reopen(std::string& error) {
  if (path_.empty()) return true;
  std::string path = path_;
  std::string listPath = listPath_;
  return open(path, error, listPath);
}

void Logger::line(std::string_view text) const {
  std::string out = formatLogLine(who_, text, static_cast<long long>(std::time(nullptr)));
  // Added only now, as cleanText would have turned it into '?'.
  out += '\n';
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(own_ ? own_.get() : STDERR_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere else to report it
    done += static_cast<size_t>(n);
  }
}

bool logIsApartFromLine(int logFd, int lineIn, int lineOut) {
  struct stat log {};
  if (::fstat(logFd, &log) != 0 || ::isatty(logFd)) return false;
  for (int fd : {lineIn, lineOut}) {
    struct stat line {};
    // Inode numbers repeat across devices, so both must match. A line descriptor that fstat fails
    // on counts as no clash.
    if (::fstat(fd, &line) == 0 && line.st_dev == log.st_dev && line.st_ino == log.st_ino) {
      return false;
    }
  }
  return true;
}

std::string formatLogLine(std::string_view who, std::string_view text, long long epochSeconds) {
  std::time_t when = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + " " + std::string(who) + ": " + cleanText(text);
}

}  // namespace razized
