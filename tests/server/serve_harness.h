// Test support for the server: a server process (in-process runner or the real binary), its log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/server.h"

namespace razized {

// A fresh directory under TMPDIR, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One server process. Its log is a file; the port it bound is read from the log.
class ServerProcess {
 public:
  // Forks a process that runs serveMain(options, runner). options.door.logPath must be set.
  static std::unique_ptr<ServerProcess> forked(const ServeOptions& options,
                                               const SessionRunner& runner);
  // Runs the razized binary with "serve" and args; the log is logPath (passed as --log).
  static std::unique_ptr<ServerProcess> binary(const std::vector<std::string>& args,
                                               const std::string& logPath);

  ServerProcess(const ServerProcess&) = delete;
  ~ServerProcess();

  pid_t pid() const { return pid_; }
  uint16_t port() const { return port_; }
  std::string log() const;
  // Waits until the log holds text count times (at least), up to timeoutMs.
  bool waitForLog(const std::string& text, int timeoutMs = 5000, int count = 1) const;
  // The node processes the server has now (its children).
  std::vector<pid_t> children() const;
  // True when a child of the server is a zombie (ended, not yet reaped).
  bool hasZombie() const;

  // Sends a signal to the server process.
  void signal(int sig) const;
  // Waits for the server to end: its exit code, 128 + signal, nullopt on timeout.
  std::optional<int> waitExit(int timeoutMs);

 private:
  ServerProcess(pid_t pid, std::string logPath) : pid_(pid), logPath_(std::move(logPath)) {}
  bool readPort(int timeoutMs);

  pid_t pid_ = -1;
  std::string logPath_;
  uint16_t port_ = 0;
  std::optional<int> exit_;
};

// How many times text occurs in haystack.
int countOf(const std::string& haystack, const std::string& text);

// CPU time used so far by a process, in nanoseconds (from /proc/PID/schedstat); 0 when gone.
uint64_t cpuNanoseconds(pid_t pid);
// Proportional set size of a process in kB (from /proc/PID/smaps_rollup); 0 when unknown.
uint64_t pssKilobytes(pid_t pid);

// Polls condition every few milliseconds until it holds or timeoutMs passes.
bool eventually(const std::function<bool()>& condition, int timeoutMs);

}  // namespace razized
