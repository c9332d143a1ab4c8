// A bounded whole-file read.
#include "lists/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/descriptor.h"
#include "files/files.h"

namespace razized {

namespace {

std::string tooLarge(size_t maxBytes) {
  return "larger than " + std::to_string(maxBytes / (1024 * 1024)) +
         " MiB: too large for a list of boards";
}

}  // namespace

bool readInputFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
  out.clear();
  // Opened without waiting: a FIFO that no process writes would hold the open for ever, and a
  // device may act on being opened. What was opened is looked at before it is read.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "a directory, not a file";
    return false;
  }
  if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > maxBytes) {
    error = tooLarge(maxBytes);
    return false;
  }
  // Read as a file is, up to the bound (a device that never ends too): a FIFO's writer is
  // waited for between its writes, and the end of its writing (or no writer at all) is the end.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  switch (readUpTo(fd.get(), maxBytes, out)) {
    case BoundedRead::Done:
      if (out.empty() && S_ISFIFO(info.st_mode)) {
        error = "a FIFO with nothing to read: no process wrote to it";
        return false;
      }
      return true;
    case BoundedRead::TooLarge:
      error = tooLarge(maxBytes);
      return false;
    case BoundedRead::Failed:
      error = std::strerror(errno);
      return false;
  }
  return false;
}

}  // namespace razized
