// Scratch files for tests and fuzzers: a temporary directory removed with everything in it, and
// whole-file helpers for test data.
#pragma once

#include <string>
#include <string_view>

namespace razized {

// A fresh directory under base (default: the system's temporary directory), removed with
// everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& base = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A base for scratch directories in memory, /dev/shm, when this system has one that may be
// written; else "" (the system's temporary directory).
std::string inMemoryTempBase();

// Writes bytes to path whole; throws std::runtime_error when it cannot.
void writeFile(const std::string& path, std::string_view bytes);
// The whole file at path; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace razized
