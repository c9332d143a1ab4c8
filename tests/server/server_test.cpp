// The server's process handling over real loopback connections, with a stand-in session.
#include "server/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"
#include "serve_harness.h"
#include "server/serve_command.h"
#include "telnet_client.h"

namespace razized {
namespace {

// Names the descriptors of this process that are not the node's own: the server's listening
// socket or signalfd, or any socket but the caller's. "none" when nothing leaked into the node.
std::string serverDescriptors(int own) {
  // Walks descriptor numbers with readlink rather than opening /proc/self/fd: a node may run
  // with no descriptor to spare.
  std::string found;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The limit is one more than the highest number a new descriptor can get, hence the "less than"
  // below. The cap keeps the walk short when the limit is huge or infinite; descriptors from 4096
  // up are not looked at.
  int highest = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 4096
                    ? 4096
                    : static_cast<int>(limit.rlim_cur);
  for (int fd = 0; fd < highest; ++fd) {
    char target[256];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink fails on a number that is not open, so gaps are passed over. It writes no
    // terminating zero either, which is why the text is built from the length it returned.
    if (n < 0) continue;
    std::string text(target, static_cast<size_t>(n));
    if (text.find("signalfd") != std::string::npos) found += " signalfd";
    if (text.rfind("socket:", 0) == 0) {
      int listening = 0;
      socklen_t length = sizeof listening;
      // SO_ACCEPTCONN is nonzero only on a socket that listens, which tells the server's listener
      // apart from the socket of some other call.
      if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) {
        found += " listener";
      } else if (fd != own) {
        found += " socket";
      }
    }
  }
  return found.empty() ? "none" : found;
}

// With MSG_NOSIGNAL a caller who has hung up causes an error here and not a SIGPIPE that would
// kill the node. The error is dropped, since the next read notices the hang-up.
void sayOnSocket(int fd, const std::string& text) {
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// A stand-in for a door session: greets with what it was given, then obeys one key at a time.
// SIGTERM ends it cleanly, as it ends the real session.
int fakeSession(const SessionConfig& config) {
  // SIGTERM is let through only while waiting for input, so it cannot slip in just before
  // the wait and be missed.
  struct sigaction term {};
  // The handler has nothing to do but exist: with it SIGTERM interrupts ppoll with EINTR, while
  // the default action would end the process before it could say "bye".
  term.sa_handler = [](int) {};
  sigemptyset(&term.sa_mask);
  sigaction(SIGTERM, &term, nullptr);
  sigset_t blocked;
  sigset_t waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  // The mask in force before this call is saved in "waiting", and SIGTERM is then taken out of it.
  // ppoll therefore lets SIGTERM in even if the process started with it blocked.
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGTERM);
  std::string charset = !config.charset                    ? "probe"
                        : *config.charset == Charset::Utf8 ? "utf8"
                                                           : "cp437";
  // Everything a test wants to know of the node's configuration goes into one line. Tests check
  // its start for the node number, and NodeConfigTest compares the whole of it, so a change in
  // wording or order must be made there too.
  sayOnSocket(config.socketFd, "node " + std::to_string(config.node) + " charset " + charset +
                                   " negotiate " + (config.negotiateCharacterMode ? "yes" : "no") +
                                   " socket " + (config.link == Link::Socket ? "yes" : "no") +
                                   " data " + config.dataDir + " idle " +
                                   std::to_string(config.idleSeconds) + " leaks " +
                                   serverDescriptors(config.socketFd) + "\r\n");
  while (true) {
    pollfd input{config.socketFd, POLLIN, 0};
    // ppoll swaps the signal mask and starts waiting in one step. A SIGTERM that came while a key
    // was being handled is still pending and ends the wait at once.
    if (ppoll(&input, 1, nullptr, &waiting) < 0 && errno == EINTR) {
      sayOnSocket(config.socketFd, "bye\r\n");
      return EXIT_DONE;
    }
    char key = 0;
    ssize_t n = ::read(config.socketFd, &key, 1);
    // Zero means the caller closed the connection and a negative value means the read failed; both
    // count as a hang-up.
    if (n <= 0) return EXIT_HUNG_UP;
    switch (key) {
      case 'q':
        return EXIT_DONE;
      case 'p':
        sayOnSocket(config.socketFd, "pong\r\n");
        break;
      case 'c': {
        // Without this limit the deliberate abort below could leave a core file behind on each
        // test run.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
      }
      case 'x':
        // Nothing in this function catches it, so it leaves the session for the server code to
        // handle. The tests expect both its text and exit code 7 in the log.
        throw std::runtime_error("broken session");
      case 'h':
        // SIGTERM is ignored before it is unblocked, so one that is already pending is thrown
        // away. The answer goes out last: a test that has read "stubborn" knows that SIGTERM no
        // longer ends this node.
        signal(SIGTERM, SIG_IGN);
        sigprocmask(SIG_SETMASK, &waiting, nullptr);
        sayOnSocket(config.socketFd, "stubborn\r\n");
        while (true) pause();
      default:
        break;
    }
  }
}

class ServerTest : public ::testing::Test {
 protected:
  // Only the options named here are overwritten. A test that needs another one, such as
  // refusalLogWindowMs or maxPerAddress, sets it in options_ before this call.
  void startServer(int maxNodes, const std::string& charset = "", int stopGraceMs = 5000) {
    options_.bindAddress = "127.0.0.1";
    options_.port = 0;
    options_.maxNodes = maxNodes;
    options_.door.dataDir = dir_.path();
    options_.door.logPath = dir_.file("server.log");
    options_.door.charset = charset;
    // The value comes back in the greeting, where NodeConfigTest expects "idle 77".
    options_.door.idleSeconds = 77;
    options_.stopGraceMs = stopGraceMs;
    server_ = ServerProcess::forked(options_, fakeSession);
    ASSERT_TRUE(server_) << "server did not start:\n" << readLogFile();
  }

  std::string readLogFile() const { return readFile(dir_.file("server.log")); }

  // A caller: connected, and its greeting line read.
  std::unique_ptr<TelnetClient> call(std::string* greeting = nullptr) {
    auto client = TelnetClient::connectLoopback(server_->port());
    // Waiting for the greeting means that this call has its node before the next one is made, so
    // node numbers follow the order of the calls in a test.
    readLine(*client);
    if (greeting) *greeting = client->received();
    return client;
  }

  // Reads until a full line has come (or the connection closes, or 5 s pass).
  static bool readLine(TelnetClient& client, const std::string& text = "\r\n") {
    // The wait also ends when the connection closes, so the text is looked for once more
    // afterwards: a connection that closed without sending it gives false.
    return eventually(
               [&] {
                 client.poll(20);
                 return client.received().find(text) != std::string::npos || client.closed();
               },
               5000) &&
           client.received().find(text) != std::string::npos;
  }

  static bool readsToEnd(TelnetClient& client) {
    return eventually(
        [&] {
          client.poll(20);
          return client.closed();
        },
        5000);
  }

  // The caller on node 1 leaves through the menu: the next call gets node 1.
  void expectNodeOneFreeAfter(TelnetClient& leaving) {
    leaving.send("q");
    // The node number is free again only when the server has noticed that the process ended.
    // Calling before the log says so could bring a refusal or another number.
    ASSERT_TRUE(server_->waitForLog("exit 0")) << server_->log();
    std::string greeting;
    auto next = call(&greeting);
    // rfind with position 0 looks only at the start of the text. The space after the digit keeps
    // "node 10" from passing for node 1.
    EXPECT_EQ(greeting.rfind("node 1 ", 0), 0u) << greeting;
  }

  static std::string localAddress(const TelnetClient& client) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The port at the caller's own end is the one the server sees as the peer's, so a log line can
    // be matched to this very connection.
    getsockname(client.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }

  // Members are destroyed in reverse order, so server_ goes first, while the directory with its
  // log and data is still there. Keep dir_ above server_.
  TempDir dir_;
  ServeOptions options_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerTest, EachCallerGetsTheLowestFreeNodeAndFinishedNodesAreReaped) {
  startServer(4);
  std::string greeting;
  auto a = call(&greeting);
  EXPECT_EQ(greeting.rfind("node 1 ", 0), 0u) << greeting;
  auto b = call(&greeting);
  EXPECT_EQ(greeting.rfind("node 2 ", 0), 0u) << greeting;
  auto c = call(&greeting);
  EXPECT_EQ(greeting.rfind("node 3 ", 0), 0u) << greeting;
  // This is the greeting of the third node. A socket inherited from the two earlier calls, or the
  // listener or signalfd, would be named here.
  EXPECT_NE(greeting.find(" leaks none"), std::string::npos) << greeting;

  // The caller in the middle leaves, which opens a gap at 2 below the busy node 3. The next two
  // calls must then get 2 and 4, in that order.
  b->send("q");
  EXPECT_TRUE(readsToEnd(*b));
  ASSERT_TRUE(server_->waitForLog("exit 0 (left through the menu)")) << server_->log();
  // The log line alone does not prove that the process table is tidy, so the two remaining
  // children and the absence of zombies are waited for separately.
  EXPECT_TRUE(
      eventually([&] { return server_->children().size() == 2 && !server_->hasZombie(); }, 2000));

  auto d = call(&greeting);
  EXPECT_EQ(greeting.rfind("node 2 ", 0), 0u) << "node 2 is free again: " << greeting;
  auto e = call(&greeting);
  EXPECT_EQ(greeting.rfind("node 4 ", 0), 0u) << greeting;
}

TEST_F(ServerTest, TheLogSaysWhoCameOnWhichNodeAndHowTheyLeft) {
  startServer(4);
  auto a = call();
  std::string aAddress = localAddress(*a);
  auto b = call();
  std::string bAddress = localAddress(*b);
  a->send("q");
  // This node reads end of file and returns EXIT_HUNG_UP, while the one that got "q" returns
  // EXIT_DONE. The log must tell the two apart.
  b->hangUp();
  // The nodes end independently and may be logged in either order, so the test waits for two exit
  // lines before it takes its copy of the log.
  ASSERT_TRUE(server_->waitForLog(": exit ", 5000, 2)) << server_->log();
  std::string log = server_->log();
  EXPECT_NE(log.find("node 1: call from " + aAddress), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: call from " + bAddress), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: " + aAddress + " gone after"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 0 (left through the menu)"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: " + bAddress + " gone after"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 4 (hung up or stopped)"), std::string::npos) << log;
}

TEST_F(ServerTest, OneCallerTooManyGetsTheBusyLineWhileTheOthersGoOn) {
  startServer(2);
  auto a = call();
  auto b = call();
  // This one connects directly and not through call(), because no session greets it: the server
  // itself writes one line and closes.
  auto refused = TelnetClient::connectLoopback(server_->port());
  EXPECT_TRUE(readsToEnd(*refused));
  EXPECT_EQ(refused->received(), busyLine(2));
  // The wording is spelled out once here. The other tests compare with busyLine() and would not
  // notice if the text itself changed.
  EXPECT_EQ(busyLine(2), "All 2 nodes are busy. Please call again later.\r\n");
  EXPECT_TRUE(server_->waitForLog("refused: all 2 nodes are busy")) << server_->log();

  for (TelnetClient* client : {a.get(), b.get()}) {
    client->send("p");
    EXPECT_TRUE(readLine(*client, "pong\r\n")) << client->received();
  }
  expectNodeOneFreeAfter(*a);
}

// Closing a TCP socket that still holds unread input sends a reset, and a reset can cost the
// caller a line not yet read. The bytes sent below create exactly that input, so the busy line
// must survive it.
TEST_F(ServerTest, ARefusedCallerWhoTalksFirstStillGetsTheLine) {
  startServer(1);
  auto a = call();
  auto refused = TelnetClient::connectLoopback(server_->port());
  // A client that opens with its own negotiation, unread by the server.
  refused->sendRaw("\xff\xfd\x01\xff\xfb\x18\xff\xfb\x1f");
  EXPECT_TRUE(readsToEnd(*refused));
  EXPECT_EQ(refused->received(), busyLine(1));
}

// Bytes this process has read with read() and its kin so far (/proc/PID/io, rchar).
uint64_t bytesRead(pid_t pid) {
  std::string io = readFile("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar:");
  // The six characters of "rchar:" are skipped; stoull passes over the blank and stops at the
  // line's end. A file that could not be read, or lacks the field, counts as 0.
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 6));
}

TEST_F(ServerTest, AFloodOfRefusedCallsIsSummarisedInTheLog) {
  startServer(1);
  auto a = call();
  for (int i = 0; i < 50; ++i) {
    auto refused = TelnetClient::connectLoopback(server_->port());
    // Each refused call is followed to its end before the next is made, so all fifty have been
    // answered by the time the log is counted.
    ASSERT_TRUE(readsToEnd(*refused));
    EXPECT_EQ(refused->received(), busyLine(1));
  }
  a->send("p");
  ASSERT_TRUE(readLine(*a, "pong\r\n"));
  // The default log window applies here, as the test does not set one. Fifty refusals may have
  // left one line at most so far; the test of the window's end checks the totals.
  EXPECT_LE(countOf(server_->log(), "refused"), 1) << server_->log();
}

// Every refused call is in the log's counts, however few lines say them.
int refusalsLogged(const std::string& log) {
  int total = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    size_t more = line.find(" more call");
    if (more != std::string::npos) {
      // The count stands between the last ": " before " more call" and those words. In "x: 19 more
      // calls" the colon is at 1 and " more call" at 5, so two characters from 3 on are read: 19.
      size_t colon = line.rfind(": ", more);
      total += std::stoi(line.substr(colon + 2, more - colon - 2));
    } else if (line.find(" refused: ") != std::string::npos) {
      ++total;
    }
  }
  return total;
}

TEST_F(ServerTest, TheRefusalCountsAreSaidWhenTheirWindowEnds) {
  // A short window lets the test see it end. The default is too long to be relied on here.
  options_.refusalLogWindowMs = 300;
  startServer(1);
  auto a = call();
  for (int i = 0; i < 20; ++i) {
    auto refused = TelnetClient::connectLoopback(server_->port());
    ASSERT_TRUE(readsToEnd(*refused));
  }
  // The twenty calls may fall into more than one window, so the sum over all lines is compared and
  // not one line. Asking for exactly 20 also catches a refusal that is counted twice.
  EXPECT_TRUE(eventually([&] { return refusalsLogged(server_->log()) == 20; }, 5000))
      << server_->log();
  EXPECT_NE(server_->log().find("127.0.0.1: "), std::string::npos) << server_->log();
  EXPECT_NE(server_->log().find(" refused in the last 300 ms (all 1 node is busy)"),
            std::string::npos)
      << server_->log();
}

// A connection to the server from another loopback address (127.0.0.2, say); nullptr when
// this machine does not route it.
std::unique_ptr<TelnetClient> callFrom(const char* source, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding before connecting fixes the address the server sees. The port in "from" stays 0, so
  // the system picks a free one.
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    // No TelnetClient takes the descriptor on this path, so it is closed here.
    close(fd);
    return nullptr;
  }
  return std::make_unique<TelnetClient>(fd);
}

TEST_F(ServerTest, OneAddressHoldsNoMoreNodesThanItsShare) {
  // The test relies on the default share: four calls fill it, and the fifth must be refused
  // although four of the eight nodes are free.
  ASSERT_EQ(options_.maxPerAddress, 4) << "the default";
  startServer(8);
  std::vector<std::unique_ptr<TelnetClient>> callers;
  for (int i = 0; i < 4; ++i) callers.push_back(call());
  auto fifth = TelnetClient::connectLoopback(server_->port());
  EXPECT_TRUE(readsToEnd(*fifth));
  // The caller reads the same line as when every node is taken, with the total of 8. Only the log
  // names the share per address as the reason.
  EXPECT_EQ(fifth->received(), busyLine(8));
  EXPECT_TRUE(server_->waitForLog("refused: 4 calls from 127.0.0.1 already")) << server_->log();
  // Another address still gets a node.
  if (auto other = callFrom("127.0.0.2", server_->port())) {
    ASSERT_TRUE(readLine(*other));
    EXPECT_EQ(other->received().rfind("node 5 ", 0), 0u) << other->received();
  }
  // Once one of the four leaves, the address may call again.
  expectNodeOneFreeAfter(*callers[0]);
}

TEST_F(ServerTest, ARefusedCallerWhoFloodsIsReadOnlyAsFarAsAClosingTakes) {
  startServer(1);
  auto a = call();
  auto refused = TelnetClient::connectLoopback(server_->port());
  // The busy line shows that the call has been refused already, so the count taken next leaves out
  // what the server read before that.
  ASSERT_TRUE(readLine(*refused));
  uint64_t before = bytesRead(server_->pid());
  // Send as much as the server takes for two seconds, or until it closes the connection.
  const std::string chunk(64 * 1024, 'z');
  size_t sent = 0;
  eventually(
      [&] {
        // MSG_DONTWAIT turns a full send buffer into EAGAIN, so the loop keeps to its two seconds
        // and does not hang in send. A closed connection gives another error and ends it early;
        // either ending will do.
        ssize_t n = ::send(refused->fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<size_t>(n);
        return n < 0 && errno != EAGAIN && errno != EINTR;  // the server closed it
      },
      2000);
  // The bound is 262144 bytes, four of the chunks above. What was sent may be more, since the
  // kernel buffers data the server never reads, so that figure only goes into the failure message.
  EXPECT_LT(bytesRead(server_->pid()) - before, 256u * 1024) << sent << " bytes sent";
  a->send("p");
  EXPECT_TRUE(readLine(*a, "pong\r\n"));
}

// One way for a session to break: the key makes fakeSession do it, and "logged" is how the server
// must describe the end. PrintTo makes a failure report show the name and not raw bytes.
struct BrokenNodeCase {
  const char* what;
  const char* key;
  const char* logged;
  friend void PrintTo(const BrokenNodeCase& c, std::ostream* os) { *os << c.what; }
};

class BrokenNodeTest : public ServerTest, public ::testing::WithParamInterface<BrokenNodeCase> {};

TEST_P(BrokenNodeTest, TakesNothingElseDown) {
  startServer(3);
  auto a = call();
  auto b = call();
  a->send(GetParam().key);
  EXPECT_TRUE(readsToEnd(*a));
  // The log line means that the server has dealt with the dead node, so node 1 must be free for
  // the call further down.
  ASSERT_TRUE(server_->waitForLog(GetParam().logged)) << server_->log();
  b->send("p");
  EXPECT_TRUE(readLine(*b, "pong\r\n")) << "the other node is still there";
  std::string greeting;
  auto c = call(&greeting);
  EXPECT_EQ(greeting.rfind("node 1 ", 0), 0u) << "the server still takes calls: " << greeting;
  EXPECT_TRUE(eventually([&] { return !server_->hasZombie(); }, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, BrokenNodeTest,
    ::testing::Values(BrokenNodeCase{"crash", "c", "killed by signal 6 (Aborted)"},
                      BrokenNodeCase{"exception", "x", "exit 7 (host failed)"}),
    [](const auto& test) { return std::string(test.param.what); });

// Exit code 7 says only that the host failed. The cause is known from the exception's text, so
// that must reach the log together with the node number.
TEST_F(ServerTest, AnExceptionOutOfASessionIsLogged) {
  startServer(2);
  auto a = call();
  a->send("x");
  EXPECT_TRUE(server_->waitForLog("node 1: session failed: broken session")) << server_->log();
}

// The signal to stop the server with. Both signals must lead to the same orderly end, so they
// share one test.
struct StopCase {
  const char* what;
  int sig;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }
};

class StopTest : public ServerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsEveryNodeCleanlyAndExitsZero) {
  startServer(4);
  std::vector<std::unique_ptr<TelnetClient>> callers;
  for (int i = 0; i < 3; ++i) callers.push_back(call());
  server_->signal(GetParam().sig);
  std::optional<int> code = server_->waitExit(5000);
  ASSERT_TRUE(code) << "server still running:\n" << server_->log();
  EXPECT_EQ(*code, 0);
  for (auto& caller : callers) {
    // The server is gone by now, but what the nodes sent still waits at the callers' end. "bye"
    // proves that each session ended through its own SIGTERM path and was not killed.
    EXPECT_TRUE(readsToEnd(*caller));
    EXPECT_NE(caller->received().find("bye\r\n"), std::string::npos) << caller->received();
  }
  std::string log = server_->log();
  // fakeSession returns EXIT_DONE on SIGTERM as well as on "q", so nodes that were stopped are
  // logged with the words for a caller who left through the menu.
  EXPECT_EQ(countOf(log, "exit 0 (left through the menu)"), 3) << log;
  EXPECT_NE(log.find("stopping; ending 3 nodes"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  EXPECT_THROW(TelnetClient::connectLoopback(server_->port()), std::runtime_error)
      << "the port is closed";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM},
                                           StopCase{"SIGINT", SIGINT}),
                         [](const auto& test) { return std::string(test.param.what); });

// Log rotation: the log is moved aside, SIGHUP, and what comes next goes to a new file of the
// old name; the server and its callers go on.
TEST_F(ServerTest, SighupReopensTheLogAndKeepsServing) {
  startServer(4);
  auto before = call();
  // The first call must be in the log before the file is moved, so that the old file holds it and
  // the new one starts afterwards.
  ASSERT_TRUE(server_->waitForLog("node 1: call from")) << readLogFile();
  std::string rotated = dir_.file("server.log.1");
  // Renaming does not touch a file that is already open: until SIGHUP the server goes on writing
  // to it under its new name.
  ASSERT_EQ(::rename(dir_.file("server.log").c_str(), rotated.c_str()), 0);
  server_->signal(SIGHUP);
  // readLogFile looks the log up by its old name, so this line can only be found once the server
  // has created a new file there.
  ASSERT_TRUE(eventually([&] { return countOf(readLogFile(), "SIGHUP: log reopened") == 1; }, 5000))
      << "old file:\n"
      << readFile(rotated);
  auto after = call();
  ASSERT_TRUE(eventually([&] { return countOf(readLogFile(), "node 2: call from") == 1; }, 5000))
      << readLogFile();
  // The second call came after the switch. Its absence from the old file shows that the log moved
  // over completely and is not written twice.
  EXPECT_EQ(countOf(readFile(rotated), "node 2:"), 0) << readFile(rotated);
  EXPECT_EQ(countOf(readFile(rotated), "stopping"), 0) << "SIGHUP does not stop the server";
  before->send("p");
  EXPECT_TRUE(readLine(*before, "pong\r\n")) << "a caller from before is still served";
  server_->signal(SIGTERM);
  std::optional<int> code = server_->waitExit(5000);
  ASSERT_TRUE(code) << readLogFile();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(countOf(readLogFile(), "stopped"), 1) << readLogFile();
}

TEST_F(ServerTest, ANodeThatIgnoresSigtermIsKilledAfterTheGraceTime) {
  startServer(4, "", 300);
  auto stubborn = call();
  stubborn->send("h");
  // Without this wait SIGTERM could arrive while the node still obeys it, and the node would then
  // end politely instead of running into the grace time.
  ASSERT_TRUE(readLine(*stubborn, "stubborn\r\n"));
  auto polite = call();
  server_->signal(SIGTERM);
  std::optional<int> code = server_->waitExit(5000);
  ASSERT_TRUE(code) << server_->log();
  EXPECT_EQ(*code, 0);
  std::string log = server_->log();
  EXPECT_NE(log.find("node 1: " + localAddress(*stubborn) + " did not end within 300 ms"),
            std::string::npos)
      << log;
  // Signal 9 cannot be ignored or handled, so it ends even the node that ignores SIGTERM. Node 2
  // obeys SIGTERM and must still be logged with its own exit code.
  EXPECT_NE(log.find("killed by signal 9"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 0"), std::string::npos) << "node 2 ended on its own: " << log;
  EXPECT_TRUE(readsToEnd(*stubborn));
}

TEST_F(ServerTest, ASecondStopSignalKillsTheStragglersAtOnce) {
  // The grace time of a minute is far longer than the five seconds waited below, so only the
  // second signal can make this test pass.
  startServer(2, "", 60000);
  auto stubborn = call();
  stubborn->send("h");
  ASSERT_TRUE(readLine(*stubborn, "stubborn\r\n"));
  server_->signal(SIGINT);
  // Two pending signals of the same kind merge into one. The second is sent only after the log
  // shows that the first has been taken, or the server might see just one.
  ASSERT_TRUE(server_->waitForLog("SIGINT: stopping")) << server_->log();
  server_->signal(SIGINT);
  std::optional<int> code = server_->waitExit(5000);
  ASSERT_TRUE(code) << "still waiting out the minute: " << server_->log();
  EXPECT_EQ(*code, 0);
  EXPECT_NE(server_->log().find("SIGINT again: not waiting any longer"), std::string::npos)
      << server_->log();
  EXPECT_NE(server_->log().find("killed by signal 9"), std::string::npos) << server_->log();
}

TEST_F(ServerTest, OutOfDescriptorsTheServerPausesInsteadOfSpinningAndRecovers) {
  // Room for the log, the signalfd, the listener and one more socket: a
  // caller refused while the only node is busy holds that last one while the server lingers
  // on it, and the next call cannot be accepted.
  options_.bindAddress = "127.0.0.1";
  options_.port = 0;
  options_.maxNodes = 1;
  options_.door.logPath = dir_.file("server.log");
  // startServer offers no way to change the descriptor limit before the server starts, so this
  // test fills in its options itself and passes a hook.
  server_ = ServerProcess::forked(options_, fakeSession, [] {
    // Whatever the test runner left open stays; gaps below it are filled, so that the server's
    // next descriptors are numbered from here on.
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    int next = -1;
    // The opened descriptors are left open on purpose, as they are what fills the gaps. With 0, 1,
    // 2 and 5 open, this takes 3 and 4, then gets 6 and stops.
    while ((next = open("/dev/null", O_RDONLY)) >= 0 && next < highest) {
    }
    // If the last descriptor filled in was 6, the limit becomes 11 and leaves 7, 8, 9 and 10 for
    // the server.
    rlim_t limit = static_cast<rlim_t>(next + 1 + 4);  // the log, signalfd, listener, one call
    rlimit few{limit, limit};
    // The hard limit is lowered too, because the server raises a low soft limit as far as the hard
    // one allows and would otherwise get its room back.
    setrlimit(RLIMIT_NOFILE, &few);
  });
  ASSERT_TRUE(server_) << readLogFile();
  std::string greeting;
  auto busy = call(&greeting);
  ASSERT_EQ(greeting.rfind("node 1 ", 0), 0u) << server_->log();
  auto refused = TelnetClient::connectLoopback(server_->port());  // lingers, unread, 2 s
  ASSERT_TRUE(readLine(*refused));
  auto waiting = TelnetClient::connectLoopback(server_->port());
  ASSERT_TRUE(server_->waitForLog("cannot accept calls: Too many open files; pausing"))
      << server_->log();
  uint64_t before = cpuNanoseconds(server_->pid());
  usleep(1000 * 1000);
  // A tenth of a second of CPU is allowed in the one second slept. A loop that retried the failing
  // accept without a pause would use nearly all of it.
  EXPECT_LT(cpuNanoseconds(server_->pid()) - before, 100'000'000u) << "the server spins";
  EXPECT_EQ(countOf(server_->log(), "cannot accept calls"), 1) << "the log is flooded";
  // Once the lingering socket is closed, the waiting call is taken (and told the node is busy).
  EXPECT_TRUE(readsToEnd(*waiting));
  // The call waited in the listening queue all along. It gets a proper answer once a descriptor is
  // free, which shows that the pause ends.
  EXPECT_EQ(waiting->received(), busyLine(1));
  busy->send("p");
  EXPECT_TRUE(readLine(*busy, "pong\r\n"));
}

// The soft limit on open files of a process (from /proc/PID/limits), or -1.
long softFileLimit(pid_t pid) {
  std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(lines, line);) {
    // "Max open files" is 14 characters long. The soft limit is the first number after it, and
    // stol stops at the blank before the hard one.
    if (line.rfind("Max open files", 0) == 0) return std::stol(line.substr(14));
  }
  return -1;
}

// The limits the server starts with, the soft limit it must have afterwards, and whether it must
// log a line about it. With 20 and 40 it gets no further than 40 and has to say so.
struct FileLimitCase {
  const char* name;
  rlim_t soft;
  rlim_t hard;
  long raisedTo;
  bool logged;
  friend void PrintTo(const FileLimitCase& c, std::ostream* os) { *os << c.name; }
};

class FileLimitTest : public ServerTest, public ::testing::WithParamInterface<FileLimitCase> {};

TEST_P(FileLimitTest, ALowSoftLimitIsRaisedAsFarAsTheHardOneAllows) {
  // The server's new descriptors take the lowest free numbers: it needs a dozen below the limit.
  rlim_t openBelow = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Descriptors above the soft limit take no room from the server, so only the lower ones are
    // counted. The one that the directory walk itself holds may be among them.
    if (std::stoul(entry.path().filename().string()) < GetParam().soft) ++openBelow;
  }
  // With a soft limit of 20, eight open descriptors still leave the dozen needed; from nine on the
  // test is skipped.
  if (openBelow + 12 > GetParam().soft) {
    GTEST_SKIP() << "the test runner holds " << openBelow << " descriptors below the limit";
  }
  options_.port = 0;
  // Even with the largest number of nodes, the first case expects the constant SERVE_DESCRIPTORS:
  // the limit does not grow with the nodes.
  options_.maxNodes = SERVE_MAX_NODES_LIMIT;
  options_.door.logPath = dir_.file("server.log");
  rlimit limit{GetParam().soft, GetParam().hard};
  server_ =
      ServerProcess::forked(options_, fakeSession, [limit] { setrlimit(RLIMIT_NOFILE, &limit); });
  ASSERT_TRUE(server_) << readLogFile();
  EXPECT_EQ(softFileLimit(server_->pid()), GetParam().raisedTo);
  EXPECT_EQ(server_->log().find("the descriptor limit is") != std::string::npos, GetParam().logged)
      << server_->log();
  auto a = call();
  a->send("p");
  EXPECT_TRUE(readLine(*a, "pong\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileLimitTest,
                         ::testing::Values(FileLimitCase{"raised", 20, 200, SERVE_DESCRIPTORS,
                                                         false},
                                           FileLimitCase{"hard_too_low", 20, 40, 40, true},
                                           FileLimitCase{"enough_already", 100, 200, 100, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The text given as the option, and the name that fakeSession reports for what it received. An
// empty option must reach the session as no charset at all, reported as "probe".
struct CharsetCase {
  const char* option;
  const char* given;
  friend void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.given; }
};

class NodeConfigTest : public ServerTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(NodeConfigTest, ANodeRunsOnItsSocketWithTheDoorOptions) {
  startServer(2, GetParam().option);
  std::string greeting;
  auto a = call(&greeting);
  // The whole line is compared, so this also checks that the node gets a socket link, negotiates,
  // knows its data directory and idle time, and holds no foreign descriptor.
  EXPECT_EQ(greeting, "node 1 charset " + std::string(GetParam().given) +
                          " negotiate yes socket yes data " + dir_.path() +
                          " idle 77 leaks none\r\n");
}

INSTANTIATE_TEST_SUITE_P(Charsets, NodeConfigTest,
                         ::testing::Values(CharsetCase{"", "probe"}, CharsetCase{"cp437", "cp437"},
                                           CharsetCase{"utf8", "utf8"}),
                         [](const auto& test) { return std::string(test.param.given); });

TEST_F(ServerTest, IdleServerAndNodesSleep) {
  options_.maxPerAddress = 0;  // all sixteen call from 127.0.0.1
  startServer(16);
  std::vector<std::unique_ptr<TelnetClient>> callers;
  for (int i = 0; i < 16; ++i) callers.push_back(call());
  std::vector<pid_t> pids = server_->children();
  // A node missing from the list would lower the sum of CPU time and let the test pass too easily,
  // so the number is checked first.
  ASSERT_EQ(pids.size(), 16u);
  pids.push_back(server_->pid());
  uint64_t used = cpuNanosecondsOver(pids, 1000);
  // A process that spins uses a whole second here; sleeping ones use next to nothing.
  EXPECT_LT(used, 100'000'000u) << "ns of CPU in one idle second";
}

// serveMain runs in the test process itself here. Each case spoils one option and leaves the rest
// at their defaults, so the usage error can only come from that one.
TEST(ServeMain, RefusesBadOptionsBeforeListening) {
  struct Case {
    const char* what;
    ServeOptions options;
  };
  std::vector<Case> cases;
  cases.push_back({"charset", {}});
  cases.back().options.door.charset = "latin1";
  cases.push_back({"no nodes", {}});
  cases.back().options.maxNodes = 0;
  cases.push_back({"too many nodes", {}});
  cases.back().options.maxNodes = SERVE_MAX_NODES_LIMIT + 1;
  cases.push_back({"port", {}});
  // Ports are 16 bits wide, so 65535 is the highest and this is the first value beyond it.
  cases.back().options.port = 65536;
  for (Case& c : cases) {
    EXPECT_EQ(serveMain(c.options, fakeSession), EXIT_USAGE) << c.what;
  }
}

TEST(ServeMain, AnAddressInUseIsAClearFailure) {
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The holder has to listen and not merely be bound: on Linux a listening socket blocks the port
  // even for a server that sets SO_REUSEADDR.
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t length = sizeof address;
  // The holder was bound to port 0, so the number the system chose has to be read back before the
  // server can be sent to the same one.
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);

  TempDir dir;
  ServeOptions options;
  options.port = port;
  options.door.logPath = dir.file("server.log");
  EXPECT_FALSE(ServerProcess::forked(options, fakeSession));
  // There is no ServerProcess to ask for its log after a failed start, so the file is read
  // directly.
  std::string log = readFile(dir.file("server.log"));
  EXPECT_NE(log.find("cannot listen on 127.0.0.1 port " + std::to_string(port) +
                     ": Address already in use"),
            std::string::npos)
      << log;
  close(holder);
}

TEST(ServeMain, AnUnwritableLogIsAClearFailure) {
  TempDir dir;
  ServeOptions options;
  options.port = 0;
  // The directory "missing" does not exist, so the log file cannot be created. The server must
  // give up with an exit code and not run without its log.
  options.door.logPath = dir.file("missing/server.log");
  EXPECT_EQ(serveMain(options, fakeSession), EXIT_HOST_FAILED);
}

TEST(ServeMain, ListensOnIpv6Loopback) {
  int probe = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  // Some machines have IPv6 switched off. Binding a throwaway socket to the loopback address finds
  // that out, so such a machine skips the test and does not fail it.
  bool available =
      probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
  if (probe >= 0) close(probe);
  if (!available) GTEST_SKIP() << "no IPv6 loopback here";

  TempDir dir;
  ServeOptions options;
  options.bindAddress = "::1";
  options.port = 0;
  options.door.logPath = dir.file("server.log");
  std::unique_ptr<ServerProcess> server = ServerProcess::forked(options, fakeSession);
  ASSERT_TRUE(server);
  EXPECT_NE(server->log().find("listening on [::1]:" + std::to_string(server->port())),
            std::string::npos)
      << server->log();
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  // The address used for the probe is reused; only the server's port is filled in, in network byte
  // order.
  loopback.sin6_port = htons(server->port());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  TelnetClient client(fd);
  EXPECT_TRUE(eventually(
      [&] {
        client.poll(20);
        // The greeting must start the text. As long as nothing has come, find gives npos, which is
        // not 0, and the wait goes on.
        return client.received().find("node 1 ") == 0;
      },
      5000));
  // The brackets keep the colons inside an IPv6 address apart from the one before the port.
  EXPECT_TRUE(server->waitForLog("node 1: call from [::1]:")) << server->log();
  server->signal(SIGTERM);
  EXPECT_EQ(server->waitExit(5000), 0) << server->log();
}

TEST(ServeCommand, TakesItsOptionsAndTheDoors) {
  TempDir dir;
  CLI::App app;
  ServeOptions options;
  CLI::App* serve = addServeCommand(app, options);
  // The second argument, false, tells CLI11 that the line does not begin with a program name.
  app.parse("serve --port 0 --bind ::1 --max-nodes 3 --charset utf8 --idle 60 --data " +
                dir.path() + " --log " + dir.file("x.log"),
            false);
  EXPECT_TRUE(serve->parsed());
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.bindAddress, "::1");
  EXPECT_EQ(options.maxNodes, 3);
  EXPECT_EQ(options.door.charset, "utf8");
  EXPECT_EQ(options.door.idleSeconds, 60);
  EXPECT_EQ(options.door.dataDir, dir.path());
  EXPECT_EQ(options.door.logPath, dir.file("x.log"));
}

TEST(ServeCommand, AVisitLastsAnHourUnlessToldOtherwise) {
  struct Case {
    const char* line;
    int minutesLeft;
  };
  for (const Case& c :
       {Case{"serve", 60}, Case{"serve --minutes 5", 5}, Case{"serve --minutes 0", -1}}) {
    // Each case gets a fresh parser and fresh options, so no value from the line before can carry
    // over.
    CLI::App app;
    ServeOptions options;
    addServeCommand(app, options);
    app.parse(c.line, false);
    // The minutes are checked after the conversion to a session's configuration, where 0 on the
    // command line has become -1 and does not mean a visit of no length.
    EXPECT_EQ(nodeSessionConfig(options.door, std::nullopt, 7, 1).minutesLeft, c.minutesLeft)
        << c.line;
  }
}

TEST(ServeCommand, DefaultsListenOnLoopbackOnly) {
  CLI::App app;
  ServeOptions options;
  // These two are spoiled beforehand. The checks below then show that the command puts its own
  // defaults in place even where the structure held something else.
  options.port = -1;
  options.maxNodes = -1;
  addServeCommand(app, options);
  app.parse("serve", false);
  EXPECT_EQ(options.port, 2323);
  EXPECT_EQ(options.bindAddress, "127.0.0.1");
  EXPECT_EQ(options.maxNodes, 16);
  EXPECT_EQ(options.maxPerAddress, 4);
  EXPECT_EQ(options.door.charset, "") << "no --charset: each caller's terminal is probed";
}

TEST(ServeCommand, RefusesOutOfRangeValues) {
  for (const char* line : {"serve --max-nodes 0", "serve --max-nodes 1025", "serve --port 65536",
                           "serve --port -1", "serve --charset latin1"}) {
    CLI::App app;
    ServeOptions options;
    addServeCommand(app, options);
    // Bad values are already refused while the line is parsed. serveMain checks again, for options
    // that were filled in without a command line.
    EXPECT_THROW(app.parse(line, false), CLI::ParseError) << line;
  }
}

}  // namespace
}  // namespace razized
