// The built-in telnet server: accepts callers, forks a node for each, reaps and stops them.
#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "exits/exit_codes.h"
#include "fatal/fatal.h"
#include "files/descriptor.h"
#include "net/socket.h"
#include "runtime/logger.h"
#include "runtime/version.h"
#include "server/refusals.h"
#include "server/socket_activation.h"

namespace razized {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A refused caller's socket is kept a moment after its line is sent, reading (and dropping)
// what the caller's client sends meanwhile: closing a socket with unread input resets the
// connection, and the caller might then never see the line. A client opens with a few dozen
// bytes of negotiation; one that sends more is flooding and is cut off.
constexpr milliseconds LINGER_TIME{2000};
constexpr size_t LINGER_READ_MAX = 4096;
constexpr size_t MAX_LINGERING = 32;
// Addresses the refusal log keeps a window for; calls from any more share one.
constexpr size_t REFUSAL_ADDRESSES = 256;
// Standard input, output and error, the log, the signalfd, the listener, a call being taken,
// the lingering refused calls: SERVE_DESCRIPTORS leaves room to spare beyond them.
static_assert(3 + 3 + 1 + MAX_LINGERING + 8 <= SERVE_DESCRIPTORS);
constexpr rlim_t SERVER_DESCRIPTORS = SERVE_DESCRIPTORS;
// After accept fails for want of descriptors or memory, how long to stop accepting.
constexpr milliseconds ACCEPT_PAUSE{500};
// While that lasts, the log says so at most this often.
constexpr milliseconds ACCEPT_LOG_GAP{30000};
// After the stragglers are killed, how long to wait for the kernel to report them gone.
constexpr milliseconds KILL_WAIT{2000};
constexpr int LISTEN_BACKLOG = 64;

std::string errnoText(int error) {
  return std::strerror(error);
}

// "1.2.3.4" or "::1": the caller's address without its port, as the per-address limit counts it.
std::string hostText(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST];
  if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
    return "(unknown address)";
  }
  return host;
}

// "1.2.3.4:23" or "[::1]:23".
std::string addressText(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(address, length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "(unknown address)";
  }
  if (address->sa_family == AF_INET6) return std::string("[") + host + "]:" + service;
  return std::string(host) + ":" + service;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return "exit " + std::to_string(code) + " (" + exitCodeBrief(code) + ")";
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    std::string text = "killed by signal " + std::to_string(sig) + " (" + sigdescr_np(sig) + ")";
    if (WCOREDUMP(status)) text += ", core dumped";
    return text;
  }
  return "status " + std::to_string(status);
}

int msUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  auto ms = std::chrono::ceil<milliseconds>(when - now).count();
  return static_cast<int>(std::min<long long>(ms, 24 * 3600 * 1000));
}

class Server {
 public:
  Server(const ServeOptions& options, const SessionRunner& runner, Logger& log,
         std::optional<Charset> charset)
      : options_(options),
        runner_(runner),
        log_(log),
        charset_(charset),
        refusals_(milliseconds(options.refusalLogWindowMs), REFUSAL_ADDRESSES) {}

  ~Server() {
    if (signalsBlocked_) {
      sigaction(SIGPIPE, &oldPipeAction_, nullptr);
      sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool setUp() {
    raiseDescriptorLimit();
    return setUpSignals() && setUpListener();
  }
  int run();

 private:
  struct Node {
    pid_t pid;
    int number;
    std::string peer;     // address and port
    std::string address;  // address alone
    Clock::time_point started;
  };
  struct Lingering {
    Descriptor fd;
    Clock::time_point deadline;
    size_t readLeft;  // bytes it may still send before it is cut off
  };

  void raiseDescriptorLimit();
  bool setUpSignals();
  bool setUpListener();
  void logListening(const std::string& how);
  int pollTimeout(Clock::time_point now) const;
  void handleSignals();
  void reapNodes();
  void acceptCalls();
  void takeCall(int fd, const std::string& peer, const std::string& address);
  [[noreturn]] void runNode(int fd, int node, const std::string& address);
  void refuse(int fd, const std::string& peer, const std::string& address, const std::string& why,
              const std::string& line);
  void logRefusalsDue(Clock::time_point now);
  void serviceLingering(const std::vector<pollfd>& fds, size_t first);
  void beginStop(int sig);
  void killStragglers();
  int lowestFreeNode() const;

  const ServeOptions& options_;
  const SessionRunner& runner_;
  Logger& log_;
  std::optional<Charset> charset_;
  pid_t serverPid_ = getpid();

  Descriptor listenFd_;
  Descriptor signalFd_;
  bool signalsBlocked_ = false;
  sigset_t oldMask_{};
  struct sigaction oldPipeAction_ {};

  std::vector<Node> nodes_;
  std::vector<Lingering> lingering_;
  RefusalLog refusals_;
  Clock::time_point acceptPausedUntil_{};
  Clock::time_point acceptErrorLogged_{};

  bool stopping_ = false;
  bool stragglersKilled_ = false;
  Clock::time_point stopDeadline_{};
  Clock::time_point killDeadline_{};
};

// The soft descriptor limit may have been set lower than the server needs; raise it as far as
// the hard limit allows.
void Server::raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= SERVER_DESCRIPTORS) return;
  rlim_t wanted = std::min(SERVER_DESCRIPTORS, limit.rlim_max);
  if (wanted > limit.rlim_cur) {
    rlimit raised{wanted, limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = wanted;
  }
  if (limit.rlim_cur < SERVER_DESCRIPTORS) {
    log_.line("the descriptor limit is " + std::to_string(limit.rlim_cur) + ", below the " +
              std::to_string(SERVER_DESCRIPTORS) +
              " the server may need: when it runs out, calls wait until a refused one is closed");
  }
}

bool Server::setUpSignals() {
  // The signals are taken through a signalfd in the poll loop, so nothing runs in a handler.
  // The server is single-threaded, so the process mask is this thread's mask.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  if (sigprocmask(SIG_BLOCK, &set, &oldMask_) != 0) {
    log_.line("cannot block signals: " + errnoText(errno));
    return false;
  }
  // A caller gone while a refusal is written must not end the server.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipeAction_);
  signalsBlocked_ = true;
  signalFd_.reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signalFd_) {
    log_.line("cannot take signals: " + errnoText(errno));
    return false;
  }
  return true;
}

bool Server::setUpListener() {
  // Started by systemd with a socket of its own: that one, whatever --port and --bind say.
  std::string handOverError;
  int handedOver = takeHandedOverListener(handOverError);
  if (!handOverError.empty()) {
    log_.line("cannot serve the socket systemd passed: " + handOverError);
    return false;
  }
  if (handedOver >= 0) {
    listenFd_.reset(handedOver);
    logListening(", on the socket systemd passed");
    return true;
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string port = std::to_string(options_.port);
  const char* host = options_.bindAddress.empty() ? nullptr : options_.bindAddress.c_str();
  int rc = getaddrinfo(host, port.c_str(), &hints, &found);
  if (rc != 0) {
    log_.line("cannot listen on " + options_.bindAddress + " port " + port + ": " +
              gai_strerror(rc));
    return false;
  }
  std::string failure = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int error = 0;
    Descriptor fd = listenOn(a->ai_addr, a->ai_addrlen, LISTEN_BACKLOG, error);
    if (!fd) {
      failure = errnoText(error);
      continue;
    }
    listenFd_ = std::move(fd);
    break;
  }
  freeaddrinfo(found);
  if (!listenFd_) {
    log_.line("cannot listen on " + options_.bindAddress + " port " + port + ": " + failure);
    return false;
  }
  logListening("");
  return true;
}

void Server::logListening(const std::string& how) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  log_.line("listening on " + addressText(reinterpret_cast<sockaddr*>(&bound), length) +
            ", up to " + std::to_string(options_.maxNodes) + " nodes" + how);
}

int Server::run() {
  std::vector<pollfd> fds;
  while (!(stopping_ && nodes_.empty())) {
    Clock::time_point now = Clock::now();
    if (stopping_ && stragglersKilled_ && now >= killDeadline_) {
      log_.line("giving up on " + std::to_string(nodes_.size()) + " nodes that would not end");
      break;
    }
    if (stopping_ && !stragglersKilled_ && now >= stopDeadline_) killStragglers();

    fds.clear();
    fds.push_back({signalFd_.get(), POLLIN, 0});
    bool listening = listenFd_ && now >= acceptPausedUntil_;
    if (listening) fds.push_back({listenFd_.get(), POLLIN, 0});
    size_t firstLingering = fds.size();
    for (const Lingering& l : lingering_) fds.push_back({l.fd.get(), POLLIN, 0});

    int ready = poll(fds.data(), fds.size(), pollTimeout(now));
    logRefusalsDue(Clock::now());
    if (ready < 0) {
      if (errno == EINTR) continue;
      log_.line("poll failed: " + errnoText(errno) + "; stopping");
      if (!stopping_) beginStop(0);
      // Should it keep failing, the stop deadlines still pass; do not spin until they do.
      usleep(100 * 1000);
      continue;
    }
    if (fds[0].revents != 0) handleSignals();
    serviceLingering(fds, firstLingering);
    if (listening && listenFd_ && (fds[1].revents & POLLIN)) acceptCalls();
  }
  for (const std::string& line : refusals_.finish()) log_.line(line);
  log_.line("stopped");
  return EXIT_DONE;
}

int Server::pollTimeout(Clock::time_point now) const {
  int timeout = -1;  // nothing due: sleep until a signal or a call
  auto consider = [&](Clock::time_point when) {
    int ms = msUntil(when, now);
    if (timeout < 0 || ms < timeout) timeout = ms;
  };
  for (const Lingering& l : lingering_) consider(l.deadline);
  if (std::optional<Clock::time_point> due = refusals_.nextDue()) consider(*due);
  if (listenFd_ && acceptPausedUntil_ > now) consider(acceptPausedUntil_);
  if (stopping_) consider(stragglersKilled_ ? killDeadline_ : stopDeadline_);
  return timeout;
}

void Server::handleSignals() {
  signalfd_siginfo info;
  bool child = false;
  while (true) {
    ssize_t n = ::read(signalFd_.get(), &info, sizeof info);
    if (n != static_cast<ssize_t>(sizeof info)) break;
    if (info.ssi_signo == SIGCHLD) {
      child = true;
    } else if (info.ssi_signo == SIGHUP) {
      // logrotate's signal: the log's file again, by its name. The nodes that run go on
      // writing to the one they opened; new nodes open the new one.
      std::string error;
      if (log_.reopen(error)) {
        log_.line("SIGHUP: log reopened");
      } else {
        log_.line("SIGHUP: " + error + "; still logging to the old file");
      }
    } else if (!stopping_) {
      beginStop(static_cast<int>(info.ssi_signo));
    } else if (!stragglersKilled_) {
      log_.line("SIG" + std::string(sigabbrev_np(static_cast<int>(info.ssi_signo))) +
                " again: not waiting any longer");
      killStragglers();
    }
  }
  // Several children may end for one SIGCHLD, so reap until none is left; reap also after a
  // stop signal, in case a SIGCHLD was merged away.
  if (child || stopping_) reapNodes();
}

void Server::reapNodes() {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto it =
        std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.pid == pid; });
    if (it == nodes_.end()) continue;
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - it->started).count();
    log_.line("node " + std::to_string(it->number) + ": " + it->peer + " gone after " +
              std::to_string(seconds) + " s: " + describeStatus(status));
    nodes_.erase(it);
  }
}

void Server::acceptCalls() {
  // A bounded batch, so that signals are served between bursts of calls.
  for (int i = 0; i < LISTEN_BACKLOG; ++i) {
    sockaddr_storage peer{};
    socklen_t length = 0;
    int error = 0;
    Descriptor call = acceptCall(listenFd_.get(), peer, length, error);
    if (!call) {
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
      // Out of descriptors or memory: the pending call stays queued and the listening socket
      // stays readable, so pause accepting rather than spin on it.
      Clock::time_point now = Clock::now();
      if (acceptErrorLogged_ == Clock::time_point{} || now - acceptErrorLogged_ >= ACCEPT_LOG_GAP) {
        log_.line("cannot accept calls: " + errnoText(error) + "; pausing");
        acceptErrorLogged_ = now;
      }
      acceptPausedUntil_ = now + ACCEPT_PAUSE;
      return;
    }
    const sockaddr* from = reinterpret_cast<sockaddr*>(&peer);
    takeCall(call.release(), addressText(from, length), hostText(from, length));
  }
}

int Server::lowestFreeNode() const {
  std::vector<bool> taken(static_cast<size_t>(options_.maxNodes) + 1, false);
  for (const Node& n : nodes_) taken[static_cast<size_t>(n.number)] = true;
  for (int number = 1; number <= options_.maxNodes; ++number) {
    if (!taken[static_cast<size_t>(number)]) return number;
  }
  return 0;
}

// A caller's connection: a peer that vanished without a word (a dropped line, a NAT that forgot
// it) is found within minutes even when the door's idle limit is off. (The session itself turns
// Nagle's algorithm off, as it does for any telnet socket.)
bool tuneCallerSocket(int fd) {
  return keepAlive(fd, 120, 30, 4);
}

void Server::takeCall(int fd, const std::string& peer, const std::string& address) {
  if (options_.maxPerAddress > 0) {
    long held = std::count_if(nodes_.begin(), nodes_.end(),
                              [&](const Node& n) { return n.address == address; });
    if (held >= options_.maxPerAddress) {
      refuse(fd, peer, address, std::to_string(held) + " calls from " + address + " already",
             busyLine(options_.maxNodes));
      return;
    }
  }
  int number = lowestFreeNode();
  if (number == 0) {
    refuse(fd, peer, address,
           "all " + std::to_string(options_.maxNodes) +
               (options_.maxNodes == 1 ? " node is busy" : " nodes are busy"),
           busyLine(options_.maxNodes));
    return;
  }
  if (!tuneCallerSocket(fd)) {
    log_.line("call from " + peer + ": no keep-alive on its socket (" + errnoText(errno) +
              "): a peer that vanishes is found by the idle limit only");
  }
  pid_t pid = fork();
  if (pid < 0) {
    refuse(fd, peer, address, "cannot start a process: " + errnoText(errno),
           "The board cannot take your call right now. Please call again later.\r\n");
    return;
  }
  if (pid == 0) runNode(fd, number, address);
  // Also set here, so that the node's group exists before any signal is sent to it.
  setpgid(pid, pid);
  ::close(fd);
  nodes_.push_back(Node{pid, number, peer, address, Clock::now()});
  log_.line("node " + std::to_string(number) + ": call from " + peer + ", process " +
            std::to_string(pid));
}

void Server::runNode(int fd, int node, const std::string& address) {
  // Nothing of the server's stays open in the node but the log.
  listenFd_.reset();
  signalFd_.reset();
  lingering_.clear();
  // The server's standard input (perhaps the sysop's terminal) is not the node's to read.
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull >= 0) {
    dup2(devNull, STDIN_FILENO);
    if (devNull != STDIN_FILENO) ::close(devNull);
  }
  // Its own process group: a Ctrl-C at the server's terminal reaches the server, which then
  // ends every node in order. A node that logs to that terminal must not be stopped for it.
  setpgid(0, 0);
  signal(SIGTTOU, SIG_IGN);
  // The node ends with the server, even when the server is killed outright.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != serverPid_) _exit(EXIT_HUNG_UP);
  // SIGPIPE stays ignored: a write to a caller who hung up fails with EPIPE instead. The stop
  // signals stay blocked: one that comes before the session takes them (through its signalfd)
  // waits for it rather than killing the node. SIGCHLD is the server's, and goes back.
  sigset_t mask = oldMask_;
  for (int stop : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, stop);
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  int code = EXIT_HOST_FAILED;
  try {
    code = runner_(nodeSessionConfig(options_.door, charset_, fd, node, address));
  } catch (const std::exception& e) {
    log_.line("node " + std::to_string(node) + ": session failed: " + e.what());
  } catch (...) {
    log_.line("node " + std::to_string(node) + ": session failed");
  }
  // _exit: the server's own state (its log object, its copies of the node table) is not
  // the node's to tear down.
  _exit(code);
}

void Server::refuse(int fd, const std::string& peer, const std::string& address,
                    const std::string& why, const std::string& line) {
  std::string logged = refusals_.refused(address, peer, why, Clock::now());
  if (!logged.empty()) log_.line(logged);
  // The socket is the server's own (accepted here), so it may be made non-blocking.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // One short line into an empty socket buffer: it fits, or the caller is not worth waiting for.
  (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  Descriptor call(fd);
  if (lingering_.size() >= MAX_LINGERING) return;
  lingering_.push_back(Lingering{std::move(call), Clock::now() + LINGER_TIME, LINGER_READ_MAX});
}

void Server::logRefusalsDue(Clock::time_point now) {
  for (const std::string& line : refusals_.due(now)) log_.line(line);
}

void Server::serviceLingering(const std::vector<pollfd>& fds, size_t first) {
  Clock::time_point now = Clock::now();
  std::vector<Lingering> kept;
  for (size_t i = 0; i < lingering_.size(); ++i) {
    Lingering& l = lingering_[i];
    bool done = now >= l.deadline;
    if (!done && first + i < fds.size() && fds[first + i].revents != 0) {
      char scratch[LINGER_READ_MAX];
      ssize_t n = ::read(l.fd.get(), scratch, l.readLeft);
      done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
      if (n > 0) l.readLeft -= static_cast<size_t>(n);
      done = done || l.readLeft == 0;  // more than a client's opening: a flood, cut off
    }
    if (!done) kept.push_back(std::move(l));  // the others close as lingering_ goes
  }
  lingering_.swap(kept);
}

void Server::beginStop(int sig) {
  stopping_ = true;
  std::string why = sig > 0 ? "SIG" + std::string(sigabbrev_np(sig)) : std::string("error");
  log_.line(why + ": stopping; ending " + std::to_string(nodes_.size()) + " nodes");
  listenFd_.reset();
  lingering_.clear();
  for (const Node& n : nodes_) kill(n.pid, SIGTERM);
  stopDeadline_ = Clock::now() + milliseconds(options_.stopGraceMs);
}

void Server::killStragglers() {
  stragglersKilled_ = true;
  for (const Node& n : nodes_) {
    log_.line("node " + std::to_string(n.number) + ": " + n.peer + " did not end within " +
              std::to_string(options_.stopGraceMs) + " ms; killing it");
    kill(n.pid, SIGKILL);
  }
  killDeadline_ = Clock::now() + KILL_WAIT;
}

}  // namespace

std::string busyLine(int maxNodes) {
  return "All " + std::to_string(maxNodes) + (maxNodes == 1 ? " node is" : " nodes are") +
         " busy. Please call again later.\r\n";
}

SessionConfig nodeSessionConfig(const DoorOptions& door, std::optional<Charset> charset,
                                int socketFd, int node, const std::string& address) {
  SessionConfig config = sessionConfigFor(door);
  config.callerAddress = address;
  config.link = Link::Socket;
  config.socketFd = socketFd;
  config.negotiateCharacterMode = true;
  config.charset = charset;
  config.node = node;
  config.logWithTheServer = true;
  if (door.minutes < 0) config.minutesLeft = SERVE_DEFAULT_MINUTES;
  return config;
}

int serveMain(const ServeOptions& options, const SessionRunner& runner) {
  std::optional<Charset> charset;
  if (!parseCharsetOption(options.door.charset, charset)) {
    std::fprintf(stderr, "razized serve: unknown charset \"%s\" (cp437 or utf8)\n",
                 options.door.charset.c_str());
    return EXIT_USAGE;
  }
  if (options.maxNodes < 1 || options.maxNodes > SERVE_MAX_NODES_LIMIT || options.port < 0 ||
      options.port > 65535 || options.stopGraceMs < 0 || options.maxPerAddress < 0 ||
      options.refusalLogWindowMs < 1) {
    std::fprintf(stderr, "razized serve: port, node count or stop time out of range\n");
    return EXIT_USAGE;
  }
  Logger log("serve");
  std::string error;
  if (!log.open(options.door.logPath, error)) {
    std::fprintf(stderr, "razized serve: %s\n", error.c_str());
    return EXIT_HOST_FAILED;
  }
  log.line("start: razized " + std::string(versionText()));
  // An impossible state, or a failure that reaches the program's top-level catch, is in the
  // server's log too.
  FatalLog fatalLog([&log](std::string_view text) { log.line(text); });
  try {
    Server server(options, runner, log, charset);
    if (!server.setUp()) return EXIT_HOST_FAILED;
    return server.run();
  } catch (const std::exception& e) {
    log.line(std::string("end: failed: ") + e.what());
    throw;
  }
}

}  // namespace razized
