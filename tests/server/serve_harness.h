// Test support for the server: a server process (in-process runner or the real binary), its log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scripted_host.h"
#include "server/server.h"
#include "telnet_client.h"
#include "vt_screen.h"

namespace razized {

// One server process. Its log is a file; the port it bound is read from the log.
class ServerProcess {
 public:
  // Forks a process that runs serveMain(options, runner). options.door.logPath must be set.
  // setUp, when given, runs first in that process (to set a resource limit, say).
  static std::unique_ptr<ServerProcess> forked(const ServeOptions& options,
                                               const SessionRunner& runner,
                                               const std::function<void()>& setUp = {});
  // Runs the razized binary with "serve" and args; the log is logPath (passed as --log).
  // inChild, when given, runs in the new process just before the program is started (to hand
  // it a descriptor or set its environment, say).
  static std::unique_ptr<ServerProcess> binary(const std::vector<std::string>& args,
                                               const std::string& logPath,
                                               const std::function<void()>& inChild = {});
  // The same, without waiting for it to listen (for a server that is to fail); port() is 0.
  static std::unique_ptr<ServerProcess> launch(const std::vector<std::string>& args,
                                               const std::string& logPath,
                                               const std::function<void()>& inChild = {});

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

// How a test caller's terminal answers the charset probe (a cursor position request).
enum class CallerTerminal {
  Utf8,    // shows UTF-8 and reports where its cursor really is
  Cp437,   // shows each byte as a CP437 glyph and reports where its cursor really is
  Silent,  // shows CP437 and never answers a cursor request
};

// One caller on the server: a telnet connection and the screen of its terminal (80 x 25).
class Caller {
 public:
  // Connects to the server on 127.0.0.1:port; throws when it cannot.
  Caller(uint16_t port, CallerTerminal terminal);

  const VtScreen& screen() const { return screen_; }
  TelnetClient& telnet() { return *telnet_; }
  // Everything the server sent as data (telnet commands taken out).
  const std::string& output() const { return telnet_->received(); }
  // Cursor position requests the caller's terminal answered.
  int reportsSent() const { return reportsSent_; }

  // Keys as the terminal sends them.
  void send(std::string_view keys) { telnet_->send(keys); }
  // Takes in output until the condition holds, the connection closes or timeoutMs passes.
  bool waitFor(const std::function<bool(const VtScreen&)>& condition, int timeoutMs = 10000);
  bool waitForText(std::string_view text, int timeoutMs = 10000);
  // Takes in output until the server closes the connection.
  bool waitClosed(int timeoutMs = 10000);
  bool closed() const { return telnet_->closed(); }
  void hangUp() { telnet_->hangUp(); }

 private:
  // Reads once (up to timeoutMs) and puts what came on the screen, answering cursor requests.
  void pump(int timeoutMs);

  std::unique_ptr<TelnetClient> telnet_;
  CallerTerminal terminal_;
  VtScreen screen_{25, 80};
  size_t shown_ = 0;  // bytes of output already on the screen
  int reportsSent_ = 0;
};

// How many times text occurs in haystack.
int countOf(const std::string& haystack, const std::string& text);

// CPU time used so far by a process, in nanoseconds (from /proc/PID/schedstat); 0 when gone.
uint64_t cpuNanoseconds(pid_t pid);
// The same, of several processes together.
uint64_t cpuNanoseconds(const std::vector<pid_t>& pids);
// The CPU time these processes use together while the test sleeps for milliseconds.
uint64_t cpuNanosecondsOver(const std::vector<pid_t>& pids, int milliseconds);
// Proportional set size of a process in kB (from /proc/PID/smaps_rollup); 0 when unknown.
uint64_t pssKilobytes(pid_t pid);

// Polls condition every few milliseconds until it holds or timeoutMs passes.
bool eventually(const std::function<bool()>& condition, int timeoutMs);

}  // namespace razized
