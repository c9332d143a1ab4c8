// The log: a file opened for appending (or standard error), a line per event, flushed at once.
#include "runtime/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/charset.h"

namespace razized {

namespace {

std::string cleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return cp437ToUtf8(out);
}

}  // namespace

Logger::~Logger() {
  if (own_) fclose(file_);
}

bool Logger::open(const std::string& path, std::string& error) {
  if (path.empty()) return true;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open log file " + path + ": " + std::strerror(errno);
    return false;
  }
  FILE* file = fdopen(fd, "a");
  if (file == nullptr) {
    error = "cannot open log file " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  file_ = file;
  own_ = true;
  return true;
}

void Logger::line(std::string_view text) {
  std::string out = formatLogLine(node_, text, static_cast<long long>(std::time(nullptr)));
  out += '\n';
  fwrite(out.data(), 1, out.size(), file_);
  fflush(file_);
}

std::string formatLogLine(int node, std::string_view text, long long epochSeconds) {
  std::time_t when = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + " node " + std::to_string(node) + ": " + cleanText(text);
}

}  // namespace razized
