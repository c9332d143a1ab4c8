// Test support for the server: starting, watching and stopping a server process.
#include "serve_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "harness.h"
#include "test_time.h"

namespace razized {

namespace {

struct ProcStat {
  char state = '?';
  pid_t parent = 0;
};

// A file of /proc, read with plain system calls: a process can vanish halfway through, and
// that must read as nothing rather than throw.
std::string readProcFile(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// A process that has vanished gives an empty text, so no ')' is found and the answer is nullopt.
std::optional<ProcStat> readProcStat(pid_t pid) {
  std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or ')', so parsing starts
  // after the last one: "42 (a) b) S 7 ..." gives state 'S' and parent 7.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  ProcStat stat;
  rest >> stat.state >> stat.parent;
  if (!rest) return std::nullopt;
  return stat;
}

}  // namespace

std::unique_ptr<ServerProcess> ServerProcess::forked(const ServeOptions& options,
                                                     const SessionRunner& runner,
                                                     const std::function<void()>& setUp) {
  pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // Gone with the test, even when the test dies before it can stop the server.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    // When open returned 0 the descriptor already is stdin; closing it would leave the server
    // without one.
    if (devNull != STDIN_FILENO) close(devNull);
    if (setUp) setUp();
    // _exit skips the exit handlers and static destructors copied from the test process, which
    // must run only in the parent.
    _exit(serveMain(options, runner));
  }
  // The object owns the child from here on, so when readPort fails the destructor kills and reaps
  // it.
  std::unique_ptr<ServerProcess> server(new ServerProcess(pid, options.door.logPath));
  if (!server->readPort(5000)) return nullptr;
  return server;
}

std::unique_ptr<ServerProcess> ServerProcess::launch(const std::vector<std::string>& args,
                                                     const std::string& logPath,
                                                     const std::function<void()>& inChild) {
  StartOptions options;
  options.args = {"serve"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.args.insert(options.args.end(), {"--log", logPath});
  options.inheritEnvironment = true;  // inChild may set the socket-activation variables
  std::string errors = logPath + ".stderr";
  pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devNull = open("/dev/null", O_RDWR);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devNull, STDIN_FILENO);
    // stdout and stderr share one open file and its offset, so their output is appended in turn
    // instead of overwriting each other.
    dup2(err, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Runs after the redirection, so anything it prints lands in the .stderr file.
    if (inChild) inChild();
    execRazized(options);
  }
  return std::unique_ptr<ServerProcess>(new ServerProcess(pid, logPath));
}

std::unique_ptr<ServerProcess> ServerProcess::binary(const std::vector<std::string>& args,
                                                     const std::string& logPath,
                                                     const std::function<void()>& inChild) {
  std::unique_ptr<ServerProcess> server = launch(args, logPath, inChild);
  if (!server || !server->readPort(5000)) return nullptr;
  return server;
}

ServerProcess::~ServerProcess() {
  // Once exit_ is set the process has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ <= 0 || exit_) return;
  // A test that failed halfway: take the nodes and the server down hard.
  for (pid_t child : children()) kill(child, SIGKILL);
  // The server goes after its children: once it is dead they get another parent, and children()
  // could no longer find them.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool ServerProcess::readPort(int timeoutMs) {
  const std::string marker = "listening on ";
  // Stop waiting early when the server failed at once (and collect it then).
  bool up =
      eventually([&] { return log().find(marker) != std::string::npos || waitExit(0); }, timeoutMs);
  // The wait also ends when waitExit(0) collects the process. Even exit code 0 counts there,
  // because the test is whether the optional holds a value.
  if (!up || exit_) return false;
  std::string text = log();
  size_t at = text.find(marker);
  size_t end = text.find(',', at);
  // Searches backwards from the comma, so colons inside the address do no harm: "listening on
  // a:b:2323, ..." gives 2323. A colon found before the marker belongs to other log text and is
  // refused.
  size_t colon = text.rfind(':', end);
  if (colon == std::string::npos || colon < at) return false;
  port_ = static_cast<uint16_t>(std::stoi(text.substr(colon + 1, end - colon - 1)));
  return port_ != 0;
}

std::string ServerProcess::log() const {
  return readFile(logPath_);
}

bool ServerProcess::waitForLog(const std::string& text, int timeoutMs, int count) const {
  return eventually([&] { return countOf(log(), text) >= count; }, timeoutMs);
}

std::vector<pid_t> ServerProcess::children() const {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that are numbers throughout are processes: "self" converts to 0, and "12ab" stops
    // at 'a'.
    if (pid <= 0 || *end != '\0') continue;
    std::optional<ProcStat> stat = readProcStat(static_cast<pid_t>(pid));
    // A zombie keeps its stat entry until it is reaped, so it is listed here too; hasZombie relies
    // on that.
    if (stat && stat->parent == pid_) found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

bool ServerProcess::hasZombie() const {
  for (pid_t child : children()) {
    std::optional<ProcStat> stat = readProcStat(child);
    if (stat && stat->state == 'Z') return true;
  }
  return false;
}

void ServerProcess::signal(int sig) const {
  if (pid_ > 0 && !exit_) kill(pid_, sig);
}

std::optional<int> ServerProcess::waitExit(int timeoutMs) {
  // A process can be reaped only once, so the result is kept and later calls return it without
  // asking the system again.
  if (exit_) return exit_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(timeoutMs));
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Exit code 3 stays 3; death by SIGKILL (9) becomes 137.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_;
    }
    // Tested after waitpid, so a timeout of 0 still looks once.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Caller::Caller(uint16_t port, CallerTerminal terminal)
    : telnet_(TelnetClient::connectLoopback(port)), terminal_(terminal) {}

// Runs only from the wait methods, so a cursor request is answered only while the test is waiting
// for something.
void Caller::pump(int timeoutMs) {
  telnet_->poll(timeoutMs);
  const std::string& all = telnet_->received();
  static const std::string REQUEST = "\x1b[6n";
  while (shown_ < all.size()) {
    size_t request = all.find(REQUEST, shown_);
    // Each round stops right behind one request, so the cursor is reported as it stood there and
    // not after later output. With a request at 25, bytes up to 29 are shown first.
    size_t upTo = request == std::string::npos ? all.size() : request + REQUEST.size();
    if (request == std::string::npos) {
      // Hold back a tail that may be the start of a request still on its way.
      for (size_t keep = std::min<size_t>(REQUEST.size() - 1, all.size() - shown_); keep > 0;
           --keep) {
        // Longest tail first: output ending in "\x1b[" keeps those 2 bytes back. They stay in
        // received() and are looked at again, with what follows, on the next pump.
        if (all.compare(all.size() - keep, keep, REQUEST, 0, keep) == 0) {
          upTo = all.size() - keep;
          break;
        }
      }
      // Nothing but the held tail is left; going on would loop without progress.
      if (upTo == shown_) return;
    }
    std::string_view part(all.data() + shown_, upTo - shown_);
    if (terminal_ == CallerTerminal::Utf8) {
      screen_.feedUtf8(part);
    } else {
      screen_.feedCp437(part);
    }
    shown_ = upTo;
    if (request != std::string::npos && terminal_ != CallerTerminal::Silent) {
      auto [col, row] = screen_.cursor();
      telnet_->send("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R");
      ++reportsSent_;
    }
  }
}

bool Caller::waitFor(const std::function<bool(const VtScreen&)>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(timeoutMs));
  // The condition comes before the closed and deadline checks, so text already on the screen
  // counts even after the server hung up.
  while (!condition(screen_)) {
    if (telnet_->closed() || std::chrono::steady_clock::now() >= deadline) return false;
    pump(20);
  }
  return true;
}

bool Caller::waitForText(std::string_view text, int timeoutMs) {
  return waitFor([&](const VtScreen& s) { return s.text().find(text) != std::string::npos; },
                 timeoutMs);
}

bool Caller::waitClosed(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(timeoutMs));
  while (!telnet_->closed()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Output that arrives meanwhile is still shown and its cursor requests answered.
    pump(20);
  }
  return true;
}

int countOf(const std::string& haystack, const std::string& text) {
  int count = 0;
  // Goes on behind each match, so overlaps are not counted: "aaaa" holds "aa" twice.
  for (size_t at = haystack.find(text); at != std::string::npos;
       at = haystack.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

uint64_t cpuNanoseconds(pid_t pid) {
  std::istringstream in(readProcFile("/proc/" + std::to_string(pid) + "/schedstat"));
  uint64_t ns = 0;
  in >> ns;
  // The first field is the CPU time. Without the file the extraction fails and 0 is returned.
  return in ? ns : 0;
}

uint64_t cpuNanoseconds(const std::vector<pid_t>& pids) {
  uint64_t sum = 0;
  for (pid_t pid : pids) sum += cpuNanoseconds(pid);
  return sum;
}

uint64_t cpuNanosecondsOver(const std::vector<pid_t>& pids, int milliseconds) {
  uint64_t before = cpuNanoseconds(pids);
  // The sleep is exactly the span asked for, not passed through testMs as the timeouts are.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return cpuNanoseconds(pids) - before;
}

uint64_t pssKilobytes(pid_t pid) {
  std::istringstream in(readProcFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  std::string line;
  while (std::getline(in, line)) {
    // Matches only at the start of the line, so "SwapPss:" is passed over. stoull skips the
    // padding and stops at the unit: "Pss:   1234 kB" gives 1234.
    if (line.rfind("Pss:", 0) == 0) return std::stoull(line.substr(4));
  }
  return 0;
}

bool eventually(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testMs(timeoutMs));
  while (true) {
    // Tested before the deadline, so the condition runs at least once and a change during the last
    // sleep still counts.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace razized
