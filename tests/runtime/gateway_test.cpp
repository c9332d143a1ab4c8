// Which boards the gateway calls, and the calls the address policy refuses before any connection
// is tried. Nothing here resolves a name; the only addresses dialled are loopback ones, refused.
#include "runtime/gateway.h"

#include <gtest/gtest.h>

#include <string>

namespace razized {
namespace {

HostBoardFields boardAt(const std::string& address, const std::string& speed = "33600") {
  return {"Some BBS", "2", address, speed, "Mystic", "sysop", "Here", "24h", "", ""};
}

struct TargetCase {
  const char* name;
  const char* address;
  bool callable;
  const char* host;
  uint16_t port;
  bool telnet;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name << ": " << c.address;
}

class Callable : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Callable, AsTheListReadsTheAddress) {
  const TargetCase& c = GetParam();
  std::optional<CallTarget> target = callTarget(boardAt(c.address));
  ASSERT_EQ(target.has_value(), c.callable);
  if (!target) return;
  EXPECT_EQ(target->board, "Some BBS");
  EXPECT_EQ(target->host, c.host);
  EXPECT_EQ(target->port, c.port);
  EXPECT_EQ(target->kind.telnet, c.telnet);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Callable,
    ::testing::Values(
        TargetCase{"telnet_default_port", "bbs.example.org", true, "bbs.example.org", 23, true},
        TargetCase{"telnet_with_port", "bbs.example.org:2323", true, "bbs.example.org", 2323, true},
        TargetCase{"telnet_port_after_a_space", "bbs.example.org 2323", true, "bbs.example.org",
                   2323, true},
        TargetCase{"telnet_scheme", "telnet://[2001:db8::5]:2323/", true, "2001:db8::5", 2323,
                   true},
        TargetCase{"raw", "raw://bbs.example.org:6400", true, "bbs.example.org", 6400, false},
        TargetCase{"ssh_is_not_called", "ssh://bbs.example.org", false, "", 0, false},
        TargetCase{"rlogin_is_not_called", "rlogin://bbs.example.org", false, "", 0, false},
        TargetCase{"phone_number", "555-555-0142", false, "", 0, false},
        TargetCase{"nothing", "", false, "", 0, false},
        TargetCase{"a_web_address", "http://bbs.example.org", false, "", 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

struct RefusalCase {
  const char* name;
  const char* host;
  uint16_t port;
  bool allowPrivate;
  const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedCall : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedCall, IsNeverDialled) {
  const RefusalCase& c = GetParam();
  CallTarget target;
  target.board = "Some BBS";
  target.host = c.host;
  target.port = c.port;
  Dialed dialed = dialBoard(target, c.allowPrivate, CALL_CONNECT_MICROS, -1);
  EXPECT_EQ(dialed.fd, -1);
  EXPECT_EQ(dialed.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Policy, RefusedCall,
    ::testing::Values(
        RefusalCase{"loopback", "127.0.0.2", 2323, false, "refused by policy: loopback address"},
        RefusalCase{"loopback_v6", "::1", 2323, false, "refused by policy: loopback address"},
        // --allow-private lifts the address rule, never the port rule.
        RefusalCase{"ssh_port_with_allow_private", "127.0.0.2", 22, true,
                    "refused by policy: port 22"},
        RefusalCase{"mail_port_with_allow_private", "127.0.0.2", 25, true,
                    "refused by policy: port 25"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized
