// The address policy on parsed addresses: which are refused, why, and what --allow-private lifts.
// Nothing here connects anywhere.
#include "net/address_policy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bytes.h"

namespace razized {
namespace {

IpAddress parsed(const std::string& text) {
  std::optional<IpAddress> address = IpAddress::parse(text);
  if (!address) ADD_FAILURE() << "not an address: " << text;
  return address.value_or(IpAddress{});
}

struct PolicyCase {
  const char* address;
  const char* refusal;  // "" when allowed
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
  *os << c.address;
}

class AddressRule : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(AddressRule, JudgesTheAddress) {
  const PolicyCase& c = GetParam();
  EXPECT_EQ(addressRefusal(parsed(c.address)), c.refusal) << c.address;
  std::string whole = policyRefusal(parsed(c.address), 23, false);
  EXPECT_EQ(whole, *c.refusal == '\0' ? "" : std::string("refused by policy: ") + c.refusal)
      << c.address;
  // The address rule is lifted for a board on the sysop's own network.
  EXPECT_EQ(policyRefusal(parsed(c.address), 23, true), "") << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Ipv4, AddressRule,
    ::testing::Values(PolicyCase{"10.0.0.1", "private address"},
                      PolicyCase{"10.255.255.255", "private address"},
                      PolicyCase{"172.16.0.1", "private address"},
                      PolicyCase{"172.31.255.254", "private address"},
                      PolicyCase{"192.168.1.1", "private address"},
                      PolicyCase{"169.254.1.1", "link-local address"},
                      PolicyCase{"100.64.0.1", "shared address (carrier-grade NAT)"},
                      PolicyCase{"100.127.255.254", "shared address (carrier-grade NAT)"},
                      PolicyCase{"127.0.0.1", "loopback address"},
                      PolicyCase{"127.0.0.2", "loopback address"},
                      PolicyCase{"224.0.0.1", "multicast address"},
                      PolicyCase{"239.255.255.250", "multicast address"},
                      PolicyCase{"0.0.0.0", "unspecified address"},
                      PolicyCase{"255.255.255.255", "reserved or broadcast address"},
                      // Next to the refused ranges, and ordinary public addresses.
                      PolicyCase{"172.15.255.255", ""}, PolicyCase{"172.32.0.1", ""},
                      PolicyCase{"100.63.255.255", ""}, PolicyCase{"100.128.0.1", ""},
                      PolicyCase{"11.0.0.1", ""}, PolicyCase{"192.169.0.1", ""},
                      PolicyCase{"198.51.100.7", ""}, PolicyCase{"223.255.255.254", ""}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, AddressRule,
    ::testing::Values(
        PolicyCase{"::1", "loopback address"}, PolicyCase{"::", "unspecified address"},
        PolicyCase{"fe80::1", "link-local address"}, PolicyCase{"febf::1", "link-local address"},
        PolicyCase{"fec0::1", "private address"}, PolicyCase{"fc00::1", "private address"},
        PolicyCase{"fd12:3456::1", "private address"}, PolicyCase{"ff02::1", "multicast address"},
        // IPv4 inside IPv6 is judged as the IPv4 address.
        PolicyCase{"::ffff:10.0.0.1", "private address"},
        PolicyCase{"::ffff:127.0.0.1", "loopback address"},
        PolicyCase{"::ffff:169.254.3.4", "link-local address"},
        PolicyCase{"::10.0.0.1", "private address"}, PolicyCase{"::127.0.0.1", "loopback address"},
        PolicyCase{"64:ff9b::192.168.0.1", "private address"},
        PolicyCase{"::ffff:198.51.100.7", ""}, PolicyCase{"::198.51.100.7", ""},
        PolicyCase{"64:ff9b::198.51.100.7", ""}, PolicyCase{"2001:db8::1", ""},
        PolicyCase{"2606:4700::1", ""}, PolicyCase{"fe7f::1", ""}));

struct PortCase {
  uint16_t port;
  bool refused;
};

void PrintTo(const PortCase& c, std::ostream* os) {
  *os << "port " << c.port;
}

class PortRule : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortRule, HoldsWithOrWithoutAllowPrivate) {
  const PortCase& c = GetParam();
  IpAddress publicAddress = parsed("198.51.100.7");
  for (bool allowPrivate : {false, true}) {
    std::string why = policyRefusal(publicAddress, c.port, allowPrivate);
    if (c.refused) {
      EXPECT_EQ(why, "refused by policy: port " + std::to_string(c.port));
    } else {
      EXPECT_EQ(why, "") << c.port;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, PortRule,
                         ::testing::Values(PortCase{0, true}, PortCase{1, true}, PortCase{21, true},
                                           PortCase{22, true}, PortCase{25, true},
                                           PortCase{23, false}, PortCase{24, false},
                                           PortCase{26, false}, PortCase{513, false},
                                           PortCase{2323, false}, PortCase{65535, false}));

TEST(Policy, TakesInAddrAndIn6AddrAsTheyCome) {
  in_addr v4{};
  inet_pton(AF_INET, "192.168.7.7", &v4);
  EXPECT_EQ(addressRefusal(v4), "private address");
  in6_addr v6{};
  inet_pton(AF_INET6, "::ffff:192.168.7.7", &v6);
  EXPECT_EQ(addressRefusal(v6), "private address");
  EXPECT_EQ(addressRefusal(IpAddress{}), "not an internet address");
  EXPECT_EQ(policyRefusal(IpAddress{}, 23, true), "refused by policy: not an internet address");
}

TEST(Policy, APortRefusalComesBeforeTheAddress) {
  EXPECT_EQ(policyRefusal(parsed("10.0.0.1"), 22, false), "refused by policy: port 22");
}

// The machine's own addresses (a public one its interface holds, say) are refused like
// loopback, also inside an IPv6 address; another address of the same network is not, and
// --allow-private lifts the rule.
TEST(Policy, TheMachinesOwnAddressesAreRefusedLikeLoopback) {
  const std::vector<IpAddress> own = {parsed("203.0.113.7"), parsed("2001:db8::7")};
  for (const char* address : {"203.0.113.7", "2001:db8::7", "::ffff:203.0.113.7"}) {
    EXPECT_EQ(policyRefusal(parsed(address), 2323, false, own),
              "refused by policy: this machine's own address")
        << address;
    EXPECT_EQ(policyRefusal(parsed(address), 2323, true, own), "") << address;
  }
  for (const char* address : {"203.0.113.8", "2001:db8::8"}) {
    EXPECT_EQ(policyRefusal(parsed(address), 2323, false, own), "") << address;
  }
  // The port rule still comes first.
  EXPECT_EQ(policyRefusal(parsed("203.0.113.7"), 22, false, own), "refused by policy: port 22");
}

// The addresses of an interface list as getifaddrs gives it: every IPv4 and IPv6 address, and
// nothing of an entry without one or of another family.
TEST(MachineAddresses, AreEveryAddressOfTheInterfaceList) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  ASSERT_EQ(inet_pton(AF_INET, "198.51.100.4", &v4.sin_addr), 1);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::4", &v6.sin6_addr), 1);
  sockaddr packet{};
  packet.sa_family = AF_PACKET;
  char eth0[] = "eth0", lo[] = "lo", tun[] = "tun0";
  ifaddrs none{};
  none.ifa_name = tun;  // an interface without an address
  ifaddrs link{};
  link.ifa_name = eth0;
  link.ifa_addr = &packet;
  link.ifa_next = &none;
  ifaddrs six{};
  six.ifa_name = eth0;
  six.ifa_addr = reinterpret_cast<sockaddr*>(&v6);
  six.ifa_next = &link;
  ifaddrs four{};
  four.ifa_name = lo;
  four.ifa_addr = reinterpret_cast<sockaddr*>(&v4);
  four.ifa_next = &six;
  std::vector<IpAddress> found = interfaceAddresses(&four);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].toString(), "198.51.100.4");
  EXPECT_EQ(found[1].toString(), "2001:db8::4");
  EXPECT_TRUE(interfaceAddresses(nullptr).empty());
}

TEST(IpAddressText, RoundTripsInCanonicalForm) {
  EXPECT_EQ(parsed("127.0.0.2").toString(), "127.0.0.2");
  EXPECT_EQ(parsed("2001:0db8:0000::0001").toString(), "2001:db8::1");
  EXPECT_FALSE(IpAddress::parse("bbs.example.com").has_value());
  EXPECT_FALSE(IpAddress::parse("127.1").has_value());
  EXPECT_FALSE(IpAddress::parse(std::string("127.0.0.1\0x", 11)).has_value());
  EXPECT_TRUE(parsed("::1") == parsed("0::1"));
  EXPECT_FALSE(parsed("::1") == parsed("127.0.0.1"));
}

}  // namespace
}  // namespace razized
