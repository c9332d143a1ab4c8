// razized serve started the way systemd starts it for a socket unit: the listening socket on
// descriptor 3, LISTEN_FDS and LISTEN_PID in the environment.
#include "server/socket_activation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exits/exit_codes.h"
#include "harness.h"
#include "serve_harness.h"

namespace razized {
namespace {

struct CountCase {
  const char* name;
  const char* listenPid;  // nullptr: not set
  const char* listenFds;
  pid_t self;
  int expected;
};

const CountCase COUNT_CASES[] = {
    {"for_this_process", "4711", "1", 4711, 1},
    {"two_sockets", "4711", "2", 4711, 2},
    {"none_passed", "4711", "0", 4711, 0},
    {"for_another_process", "4712", "1", 4711, 0},
    {"no_pid", nullptr, "1", 4711, 0},
    {"no_count", "4711", nullptr, 4711, 0},
    {"pid_not_a_number", "47x1", "1", 4711, -1},
    {"count_not_a_number", "4711", "one", 4711, -1},
    {"negative_count", "4711", "-1", 4711, -1},
    {"empty_count", "4711", "", 4711, -1},
    {"pid_zero", "0", "1", 4711, -1},
    {"bad_count_for_another_process", "4712", "one", 4711, 0},
    {"absurd_count", "4711", "100000", 4711, -1},
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

class HandedOverCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(HandedOverCount, IsReadForThisProcessOnly) {
  const CountCase& c = GetParam();
  EXPECT_EQ(handedOverSocketCount(c.listenPid, c.listenFds, c.self), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Environment, HandedOverCount, ::testing::ValuesIn(COUNT_CASES),
                         [](const auto& p) { return std::string(p.param.name); });

// A TCP socket on 127.0.0.1, listening when listen is true; its port through port.
int loopbackSocket(bool listening, uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(fd, 16) != 0)) {
    close(fd);
    return -1;
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// What the new process does before the program starts: fd becomes descriptor 3 (left open
// across exec), and the environment says so; pidOffset != 0 names another process instead.
std::function<void()> handOver(int fd, int count, int pidOffset = 0) {
  return [fd, count, pidOffset] {
    if (fd == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(fd, 3);
    }
    setenv("LISTEN_PID", std::to_string(getpid() + pidOffset).c_str(), 1);
    setenv("LISTEN_FDS", std::to_string(count).c_str(), 1);
  };
}

// The caller reaches the menu over the socket; atMenu runs there; then the caller leaves
// through the menu and is disconnected.
void visitAndLeave(uint16_t port, const std::function<void()>& atMenu = {}) {
  Caller caller(port, CallerTerminal::Cp437);
  ASSERT_TRUE(caller.waitForText("C0NTiNU", 15000)) << caller.screen().text();
  if (atMenu) atMenu();
  caller.send("\r");
  ASSERT_TRUE(caller.waitForText("KAT4L0GiX", 15000)) << caller.screen().text();
  EXPECT_TRUE(caller.waitClosed(15000));
}

ino_t inodeOf(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? status.st_ino : 0;
}

// Whether process pid has the socket with this inode open.
bool holdsSocket(pid_t pid, ino_t inode) {
  std::string wanted = "socket:[" + std::to_string(inode) + "]";
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() == wanted) return true;
  }
  return false;
}

TEST(SocketActivation, TheServerServesTheSocketSystemdPassed) {
  TempDir dir;
  uint16_t port = 0;
  int listener = loopbackSocket(true, port);
  ASSERT_GE(listener, 0);
  ino_t inode = inodeOf(listener);
  // --port names another port: the passed socket wins.
  auto server = ServerProcess::binary({"--port", "0", "--data", dir.path()}, dir.file("server.log"),
                                      handOver(listener, 1));
  close(listener);  // the server holds its own copy
  ASSERT_TRUE(server) << readFile(dir.file("server.log"));
  EXPECT_EQ(server->port(), port);
  EXPECT_TRUE(server->waitForLog("on the socket systemd passed")) << server->log();

  visitAndLeave(port, [&] {
    // The caller's node does not keep the listening socket open.
    std::vector<pid_t> nodes = server->children();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(holdsSocket(server->pid(), inode));
    EXPECT_FALSE(holdsSocket(nodes[0], inode));
  });
  EXPECT_TRUE(server->waitForLog("exit 0 (left through the menu)", 10000)) << server->log();

  server->signal(SIGTERM);
  EXPECT_EQ(server->waitExit(10000), std::optional<int>(0)) << server->log();
}

TEST(SocketActivation, VariablesForAnotherProcessAreIgnored) {
  TempDir dir;
  uint16_t port = 0;
  int listener = loopbackSocket(true, port);
  ASSERT_GE(listener, 0);
  auto server = ServerProcess::binary({"--port", "0", "--data", dir.path()}, dir.file("server.log"),
                                      handOver(listener, 1, 1));
  close(listener);
  ASSERT_TRUE(server) << readFile(dir.file("server.log"));
  EXPECT_NE(server->port(), port);
  EXPECT_EQ(server->log().find("systemd"), std::string::npos) << server->log();
  visitAndLeave(server->port());
  server->signal(SIGTERM);
  EXPECT_EQ(server->waitExit(10000), std::optional<int>(0)) << server->log();
}

struct RefusedCase {
  const char* name;
  int (*make)();  // the descriptor handed over; -1 when it cannot be made
  int count;
  const char* logged;
};

int aPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  close(fds[1]);
  return fds[0];
}
int aSocketNotListening() {
  uint16_t port = 0;
  return loopbackSocket(false, port);
}
int aListener() {
  uint16_t port = 0;
  return loopbackSocket(true, port);
}

const RefusedCase REFUSED_CASES[] = {
    {"a_pipe", aPipe, 1, "descriptor 3 is not a socket"},
    {"a_socket_not_listening", aSocketNotListening, 1, "descriptor 3 is not a listening socket"},
    {"two_sockets", aListener, 2, "systemd passed 2 sockets"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class SocketActivationRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SocketActivationRefused, TheServerSaysWhyAndExitsSeven) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  int fd = c.make();
  ASSERT_GE(fd, 0);
  auto server = ServerProcess::launch({"--port", "0", "--data", dir.path()}, dir.file("server.log"),
                                      handOver(fd, c.count));
  close(fd);
  ASSERT_TRUE(server);
  std::optional<int> code = server->waitExit(20000);
  std::string log = readFile(dir.file("server.log"));
  EXPECT_EQ(code, std::optional<int>(EXIT_HOST_FAILED))
      << log << readFile(dir.file("server.log.stderr"));
  EXPECT_NE(log.find(std::string("cannot serve the socket systemd passed: ") + c.logged),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("listening on"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Descriptors, SocketActivationRefused, ::testing::ValuesIn(REFUSED_CASES),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized
