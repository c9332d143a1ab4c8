// The end-to-end harness: forkpty or a loopback socket, the door's output into a VtScreen.
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_time.h"

namespace razized {

namespace {

int64_t nowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t nowMs() {
  return nowMicros() / 1000;
}

// A settings file installed on this machine is never read by the program the tests run: unset,
// RAZIZED_CONFIG is empty in the test and so in every child that takes the test's environment.
[[maybe_unused]] const bool NO_SETTINGS_FILE = setenv("RAZIZED_CONFIG", "", 0) == 0;

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm"};
  const char* home = std::getenv("HOME");
  env.push_back(std::string("HOME=") + (home != nullptr ? home : "/"));
  bool hasLocale = false;
  for (const auto& e : extra) {
    if (e.rfind("LC_ALL=", 0) == 0 || e.rfind("LANG=", 0) == 0) hasLocale = true;
  }
  if (!hasLocale) env.push_back("LC_ALL=C");
  bool hasConfig = false;
  for (const auto& e : extra) hasConfig = hasConfig || e.rfind("RAZIZED_CONFIG=", 0) == 0;
  if (!hasConfig) env.push_back("RAZIZED_CONFIG=");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// In the child: runs path with args and env; never returns.
[[noreturn]] void execChild(const std::string& path, const StartOptions& options) {
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
  std::vector<std::string> args = {path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(options.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  signal(SIGPIPE, SIG_DFL);
  execve(path.c_str(), argv.data(), options.inheritEnvironment ? environ : envp.data());
  _exit(127);
}

// A listening socket on 127.0.0.1 at a port the kernel picks; address gets that port.
int loopbackListener(sockaddr_in& address) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket failed");
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    throw std::runtime_error("cannot listen on loopback");
  }
  return listener;
}

// A connected pair of loopback TCP sockets: {server end, client end}.
std::pair<int, int> loopbackPair() {
  sockaddr_in address{};
  int listener = loopbackListener(address);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(listener);
    if (client >= 0) close(client);
    throw std::runtime_error("cannot connect on loopback");
  }
  int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (server < 0) {
    close(client);
    throw std::runtime_error("accept failed");
  }
  return {server, client};
}

// Waits up to timeoutMs for the process to end (without reaping it), or 5 ms where the kernel
// gives no descriptor for it.
void waitForTheProcess(pid_t pid, int64_t timeoutMs) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    usleep(5000);
    return;
  }
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, static_cast<int>(std::max<int64_t>(timeoutMs, 0)));
  close(fd);
}

// Starts the program in a session of its own with the socket server as its descriptor 3 (and
// closes it here), /dev/null as its input and output, its standard error in options.stderrFile
// when one is named; the child's pid.
pid_t startWithSocket(int server, const StartOptions& options) {
  int errorFd = -1;
  if (!options.stderrFile.empty()) {
    errorFd = open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (errorFd >= 0) dup2(errorFd, 2);
    dup2(server, 3);  // dup2 clears close-on-exec on the copy
    execChild(razizedBinary(), options);
  }
  close(server);
  if (errorFd >= 0) close(errorFd);
  return pid;
}

}  // namespace

std::string razizedBinary() {
  return RAZIZED_BINARY;
}

ProgramRun runRazized(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> argv = {razizedBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, env, PROGRAM_MS);
}

void execRazized(const StartOptions& options) {
  execChild(razizedBinary(), options);
}

DoorProcess::DoorProcess(TerminalCharset charset) : charset_(charset) {}

std::unique_ptr<DoorProcess> DoorProcess::inPty(const StartOptions& options) {
  return program(razizedBinary(), options);
}

std::unique_ptr<DoorProcess> DoorProcess::program(const std::string& path,
                                                  const StartOptions& options) {
  std::unique_ptr<DoorProcess> door(new DoorProcess(options.charset));
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) execChild(path, options);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  door->pid_ = pid;
  door->master_ = master;
  return door;
}

std::unique_ptr<DoorProcess> DoorProcess::onSocket(const StartOptions& options) {
  std::unique_ptr<DoorProcess> door(new DoorProcess(options.charset));
  auto [server, client] = loopbackPair();
  StartOptions withSocket = options;
  if (options.socketArgument) withSocket.args.insert(withSocket.args.begin(), {"--socket", "3"});
  door->pid_ = startWithSocket(server, withSocket);
  door->telnet_ = std::make_unique<TelnetClient>(client);
  return door;
}

std::unique_ptr<DoorProcess> DoorProcess::dialingBack(const StartOptions& options) {
  sockaddr_in address{};
  int listener = loopbackListener(address);
  // ENiGMA's {srvPort} in the arguments is the port; without one, --connect goes first.
  StartOptions withTarget = options;
  const std::string port = std::to_string(ntohs(address.sin_port));
  bool placed = false;
  for (std::string& arg : withTarget.args) {
    if (arg == "{srvPort}") {
      arg = port;
      placed = true;
    }
  }
  if (!placed) withTarget.args.insert(withTarget.args.begin(), {"--connect", "127.0.0.1:" + port});
  std::unique_ptr<DoorProcess> door;
  try {
    door = program(razizedBinary(), withTarget);
  } catch (...) {
    close(listener);
    throw;
  }
  // The door connects at once; the BBS takes the first connection and no other.
  pollfd p{listener, POLLIN, 0};
  door->dialing_ = true;
  if (poll(&p, 1, 10000) == 1) door->dialed_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return door;
}

std::unique_ptr<DoorProcess> DoorProcess::onPassthru(const StartOptions& options) {
  std::unique_ptr<DoorProcess> door(new DoorProcess(options.charset));
  auto [server, client] = loopbackPair();
  door->pid_ = startWithSocket(server, options);
  door->dialing_ = true;  // the screen is fed from the socket, as it is from a dialled one
  door->dialed_ = client;
  return door;
}

DoorProcess::~DoorProcess() {
  if (!exit_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (dialed_ >= 0) close(dialed_);
}

void DoorProcess::send(std::string_view bytes) {
  if (telnet_) {
    telnet_->send(bytes);
    return;
  }
  int to = dialing_ ? dialed_ : master_;
  while (!bytes.empty() && to >= 0) {
    ssize_t n = write(to, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void DoorProcess::sendRaw(std::string_view bytes) {
  if (telnet_) telnet_->sendRaw(bytes);
}

void DoorProcess::feed(std::string_view bytes) {
  output_.append(bytes);
  if (charset_ == TerminalCharset::Utf8) {
    screen_.feedUtf8(bytes);
  } else {
    screen_.feedCp437(bytes);
  }
}

bool DoorProcess::readOnce(int timeoutMs) {
  if (telnet_) {
    bool open = telnet_->poll(timeoutMs);
    std::string got = telnet_->takeNew();
    if (!got.empty()) feed(got);
    return open;
  }
  if (dialing_) return readDialed(timeoutMs);
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  int n = poll(&p, 1, timeoutMs);
  if (n <= 0) return true;
  char buffer[8192];
  ssize_t got = read(master_, buffer, sizeof buffer);
  if (got > 0) {
    feed(std::string_view(buffer, static_cast<size_t>(got)));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // EIO: the child's side is closed
}

// The connection feeds the screen; the pty is drained beside it, so that nothing the door might
// write there can hold it up.
bool DoorProcess::readDialed(int timeoutMs) {
  bool open = dialed_ >= 0 && !dialedEnded_;
  pollfd p[2] = {{open ? dialed_ : -1, POLLIN, 0}, {ptyEnded_ ? -1 : master_, POLLIN, 0}};
  if (poll(p, 2, timeoutMs) <= 0) return open;
  char buffer[8192];
  if (p[1].revents != 0) {
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) ptyOutput_.append(buffer, static_cast<size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) ptyEnded_ = true;
  }
  if (p[0].revents == 0) return open;
  ssize_t got = read(dialed_, buffer, sizeof buffer);
  if (got > 0) {
    feed(std::string_view(buffer, static_cast<size_t>(got)));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    dialedEnded_ = true;  // the door closed it
  }
  return !dialedEnded_;
}

bool DoorProcess::waitFor(const std::function<bool(const VtScreen&)>& condition, int timeoutMs) {
  int64_t deadline = nowMs() + testMs(timeoutMs);
  for (;;) {
    if (condition(screen_)) return true;
    int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    if (!readOnce(static_cast<int>(left < 50 ? left : 50))) {
      return condition(screen_);
    }
  }
}

bool DoorProcess::waitForText(std::string_view text, int timeoutMs) {
  std::string wanted(text);
  return waitFor([&](const VtScreen& s) { return s.text().find(wanted) != std::string::npos; },
                 timeoutMs);
}

void DoorProcess::pump(int milliseconds) {
  int64_t deadline = nowMs() + milliseconds;
  for (;;) {
    int64_t left = deadline - nowMs();
    if (left <= 0) return;
    if (!readOnce(static_cast<int>(left))) return;
  }
}

bool DoorProcess::readToEnd(int timeoutMs) {
  int64_t deadline = nowMs() + testMs(timeoutMs);
  for (;;) {
    int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    if (!readOnce(static_cast<int>(left))) return true;
  }
}

void DoorProcess::hangUp() {
  if (telnet_) telnet_->hangUp();
  if (dialed_ >= 0) {
    close(dialed_);
    dialed_ = -1;
    hungUpAt_ = nowMicros();
    return;
  }
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
}

std::optional<int> DoorProcess::waitExit(int timeoutMs) {
  if (exit_) return exit_;
  int64_t deadline = nowMs() + testMs(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exitSeenAt_ = nowMicros();
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_;
    }
    if (nowMs() >= deadline) return std::nullopt;
    // Keep draining output so a door blocked on a full pty can finish.
    if (telnet_ || master_ >= 0) {
      readOnce(5);
    } else {
      waitForTheProcess(pid_, deadline - nowMs());
    }
  }
}

std::optional<termios> DoorProcess::terminalSettings() const {
  termios settings{};
  if (master_ < 0 || tcgetattr(master_, &settings) != 0) return std::nullopt;
  return settings;
}

bool DoorProcess::running() {
  return !waitExit(0).has_value();
}

}  // namespace razized
