// The descriptors a BBS hands the door stay as the BBS made them, even when the door is killed:
// a file description is shared with the parent, so a flag set on it would outlive the door.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// The line as the parent holds it: what the door gets as its input, output (and, for a socket,
// descriptor 3), what the parent keeps of the same descriptions, where it reads the output.
struct InheritedLine {
  int in = -1;
  int out = -1;
  int reader = -1;        // the parent's end for reading the door's output
  std::vector<int> kept;  // the parent's own copies of the door's descriptions
  std::vector<int> closeAfterFork;
  bool socket = false;
};

InheritedLine pipes() {
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
  InheritedLine line;
  line.in = input[0];
  line.out = output[1];
  line.reader = output[0];
  line.kept = {input[0], output[1]};
  line.closeAfterFork = {input[1]};
  return line;
}

InheritedLine terminal() {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  InheritedLine line;
  line.in = slave;
  line.out = slave;
  line.reader = master;
  line.kept = {slave};
  return line;
}

InheritedLine socketLine() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
  InheritedLine line;
  line.in = fds[0];
  line.out = fds[0];
  line.reader = fds[1];
  line.kept = {fds[0]};
  line.socket = true;
  return line;
}

struct LineCase {
  const char* name;
  std::function<InheritedLine()> make;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class KilledDoor : public ::testing::TestWithParam<LineCase> {};

TEST_P(KilledDoor, LeavesTheParentsDescriptorsBlocking) {
  DoorData data;
  InheritedLine line = GetParam().make();
  for (int fd : line.kept) ASSERT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  StartOptions options;
  options.args = data.args({line.socket ? "--socket" : "--stdio"});
  if (line.socket) options.args.insert(options.args.begin() + 1, "3");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(line.socket ? null : line.in, 0);
    dup2(line.socket ? null : line.out, 1);
    if (line.socket) dup2(line.in, 3);
    execRazized(options);
  }
  for (int fd : line.closeAfterFork) close(fd);
  // The door is at its menu once the bar has come.
  std::string seen;
  bool atMenu = false;
  for (int i = 0; i < 400 && !atMenu; ++i) {
    pollfd p{line.reader, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(line.reader, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
    atMenu = seen.find("C0NTiNU") != std::string::npos;
  }
  EXPECT_TRUE(atMenu) << seen.size() << " bytes came";
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  for (int fd : line.kept) {
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "descriptor " << fd << " of the parent";
  }
  for (int fd : line.kept) close(fd);
  close(line.reader);
}

INSTANTIATE_TEST_SUITE_P(Lines, KilledDoor,
                         ::testing::Values(LineCase{"stdio_pipes", pipes},
                                           LineCase{"stdio_terminal", terminal},
                                           LineCase{"socket", socketLine}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized::e2e
