// Which addresses and ports razized may connect to, for a check or a caller's call through the
// gateway: pure functions on parsed addresses.
#pragma once

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace razized {

// One IPv4 or IPv6 address, as a resolver gives it.
struct IpAddress {
  sa_family_t family = AF_UNSPEC;  // AF_INET or AF_INET6
  in_addr v4{};
  in6_addr v6{};

  static IpAddress ipv4(const in_addr& address);
  static IpAddress ipv6(const in6_addr& address);
  // A numeric address ("192.0.2.1", "2001:db8::1"); nullopt for anything else.
  static std::optional<IpAddress> parse(const std::string& text);
  std::string toString() const;
  bool operator==(const IpAddress& other) const;
};

// Refuses ports 0 to 22 (login and file services) and 25 (mail): empty when allowed, else why.
std::string portRefusal(uint16_t port);

// Refuses loopback, private (10/8, 172.16/12, 192.168/16), carrier-grade NAT (100.64/10),
// link-local, multicast, unspecified, broadcast and reserved IPv4 addresses, and their IPv6
// counterparts (::1, ::, fe80::/10, fec0::/10, fc00::/7, ff00::/8). IPv4-mapped (::ffff:a.b.c.d),
// IPv4-compatible (::a.b.c.d) and NAT64 (64:ff9b::a.b.c.d) addresses are judged as the IPv4
// address they carry. Empty when allowed, else what kind of address it is.
std::string addressRefusal(const in_addr& address);
std::string addressRefusal(const in6_addr& address);
std::string addressRefusal(const IpAddress& address);

// The whole rule: the port always, the address unless allowPrivate; an address of ownAddresses
// (this machine's own interfaces: a name can point at a public address the machine itself
// holds) is refused as loopback is, also inside an IPv6 address that carries an IPv4 one. Empty
// when the check may connect, else the reason ("refused by policy: port 22", "refused by
// policy: private address", "refused by policy: this machine's own address").
std::string policyRefusal(const IpAddress& address, uint16_t port, bool allowPrivate,
                          const std::vector<IpAddress>& ownAddresses = {});

// The IPv4 and IPv6 addresses of an interface list as getifaddrs gives it, in its order.
std::vector<IpAddress> interfaceAddresses(const ifaddrs* interfaces);
// The addresses of this machine's interfaces now; empty when getifaddrs fails.
std::vector<IpAddress> machineAddresses();

}  // namespace razized
