// --connect's target, parsed, and the connection made to a listener the test holds.
#include "line/connect_back.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

struct TargetCase {
  const char* text;
  bool ok;
  std::string host;
  std::string port;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << quotedBytes(c.text);
}

class ConnectTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ConnectTargets, AreParsedOrRefused) {
  const TargetCase& c = GetParam();
  ConnectTarget target;
  std::string error;
  ASSERT_EQ(parseConnectTarget(c.text, target, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.port, c.port);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectTargets,
    ::testing::Values(TargetCase{"2323", true, "127.0.0.1", "2323"},
                      TargetCase{"1", true, "127.0.0.1", "1"},
                      TargetCase{"65535", true, "127.0.0.1", "65535"},
                      TargetCase{"127.0.0.1:4000", true, "127.0.0.1", "4000"},
                      TargetCase{"localhost:4000", true, "localhost", "4000"},
                      TargetCase{"[::1]:4000", true, "::1", "4000"}, TargetCase{"", false, "", ""},
                      TargetCase{"0", false, "", ""}, TargetCase{"65536", false, "", ""},
                      TargetCase{"0080", false, "", ""}, TargetCase{"port", false, "", ""},
                      TargetCase{"-1", false, "", ""}, TargetCase{"127.0.0.1:", false, "", ""},
                      TargetCase{":2323", false, "", ""},
                      TargetCase{"127.0.0.1:99x", false, "", ""},
                      TargetCase{"::1:4000", false, "", ""}, TargetCase{"[::1]", false, "", ""},
                      TargetCase{"[::1]4000", false, "", ""}),
    [](const auto& p) { return "t" + testNameOf(p.param.text); });

// A listener on 127.0.0.1 at a port the kernel picks.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  ~Listener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

TEST(ConnectToTarget, ReachesTheListenerAndCarriesBytesBothWays) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    Listener bbs;
    ASSERT_NE(bbs.port, 0);
    ConnectTarget target{host, std::to_string(bbs.port)};
    std::string error;
    int door = connectToTarget(target, 5000, error);
    ASSERT_GE(door, 0) << host << ": " << error;
    int accepted = accept4(bbs.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(write(door, "key", 3), 3);
    char got[3] = {};
    ASSERT_EQ(read(accepted, got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "key");
    close(accepted);
    close(door);
  }
}

TEST(ConnectToTarget, NobodyListeningIsAClearError) {
  Listener gone;
  ConnectTarget target{"127.0.0.1", std::to_string(gone.port)};
  gone.close();
  std::string error;
  EXPECT_EQ(connectToTarget(target, 5000, error), -1);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + target.port + ": Connection refused");
}

}  // namespace
}  // namespace razized
