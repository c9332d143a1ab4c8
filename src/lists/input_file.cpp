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
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = "a directory, not a file";
      return false;
    }
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > maxBytes) {
      error = tooLarge(maxBytes);
      return false;
    }
  }
  switch (readUpTo(fd.get(), maxBytes, out)) {
    case BoundedRead::Done:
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
