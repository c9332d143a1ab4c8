// The address policy: tables of refused IPv4 and IPv6 ranges, the refused ports, and the
// machine's own addresses.
#include "net/address_policy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <array>
#include <cstring>
#include <string_view>

namespace razized {

namespace {

// Decides whether a connection to an address and port is refused, and gives the reason as text,
// empty when there is none. policyRefusal tries the port, then the range tables, then the
// machine's own addresses, and keeps the first reason found. An IPv6 address that carries an IPv4
// one is judged by the IPv4 table. The own addresses come in as a list, which machineAddresses can
// build from the network interfaces.
constexpr uint16_t HIGHEST_REFUSED_LOW_PORT = 22;
constexpr uint16_t MAIL_PORT = 25;

struct Ipv4Range {
  uint32_t network;  // host byte order
  int prefix;
  std::string_view kind;
};

// No two of these ranges overlap, so their order does not affect the answer. Each network must
// have its bits past the prefix at zero, because inIpv4Range masks only the address.
constexpr std::array<Ipv4Range, 9> REFUSED_IPV4 = {{
    {0x00000000, 8, "unspecified address"},
    {0x0A000000, 8, "private address"},
    {0x64400000, 10, "shared address (carrier-grade NAT)"},
    {0x7F000000, 8, "loopback address"},
    {0xA9FE0000, 16, "link-local address"},
    {0xAC100000, 12, "private address"},
    {0xC0A80000, 16, "private address"},
    {0xE0000000, 4, "multicast address"},
    {0xF0000000, 4, "reserved or broadcast address"},
}};

struct Ipv6Range {
  std::array<uint8_t, 16> network;
  int prefix;
  std::string_view kind;  // empty: the last 32 bits are an IPv4 address, judged as such
};

// Builds a network from its first and last bytes with zeros between, like "::" in written form.
// The tail is aligned to the end: the six bytes of the IPv4-mapped entry start at byte 10, which
// puts FF FF in bytes 10 and 11.
constexpr std::array<uint8_t, 16> v6(std::initializer_list<uint8_t> head,
                                     std::initializer_list<uint8_t> tail = {}) {
  std::array<uint8_t, 16> bytes{};
  size_t i = 0;
  for (uint8_t b : head) bytes[i++] = b;
  i = 16 - tail.size();
  for (uint8_t b : tail) bytes[i++] = b;
  return bytes;
}

// In order: the exact addresses first, then the ranges that carry an IPv4 address.
constexpr std::array<Ipv6Range, 9> REFUSED_IPV6 = {{
    {v6({}), 128, "unspecified address"},
    {v6({}, {1}), 128, "loopback address"},
    {v6({}, {0xFF, 0xFF, 0, 0, 0, 0}), 96, ""},  // ::ffff:a.b.c.d, IPv4-mapped
    {v6({}), 96, ""},                            // ::a.b.c.d, IPv4-compatible
    {v6({0x00, 0x64, 0xFF, 0x9B}), 96, ""},      // 64:ff9b::a.b.c.d, NAT64
    {v6({0xFE, 0x80}), 10, "link-local address"},
    {v6({0xFE, 0xC0}), 10, "private address"},  // site-local, the old private range
    {v6({0xFC}), 7, "private address"},         // unique local
    {v6({0xFF}), 8, "multicast address"},
}};

bool inIpv4Range(uint32_t address, const Ipv4Range& range) {
  uint32_t mask = range.prefix == 0 ? 0 : ~uint32_t{0} << (32 - range.prefix);
  return (address & mask) == range.network;
}

// Compares the whole bytes of the prefix first, then the bits left over. For FE80 with prefix 10
// that is one byte and two bits (mask 0xC0), so second bytes 0x80 to 0xBF match.
bool inIpv6Range(const in6_addr& address, const Ipv6Range& range) {
  const uint8_t* bytes = address.s6_addr;
  int whole = range.prefix / 8;
  if (std::memcmp(bytes, range.network.data(), whole) != 0) return false;
  int rest = range.prefix % 8;
  // Needed for prefix 128 too, where bytes[whole] would lie past the end of the address.
  if (rest == 0) return true;
  uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (bytes[whole] & mask) == (range.network[whole] & mask);
}

in_addr embeddedIpv4(const in6_addr& address) {
  in_addr v4{};
  // Both sides are in network byte order, so the last four bytes are copied without conversion.
  std::memcpy(&v4.s_addr, address.s6_addr + 12, 4);
  return v4;
}

}  // namespace

IpAddress IpAddress::ipv4(const in_addr& address) {
  IpAddress ip;
  ip.family = AF_INET;
  ip.v4 = address;
  return ip;
}

IpAddress IpAddress::ipv6(const in6_addr& address) {
  IpAddress ip;
  ip.family = AF_INET6;
  ip.v6 = address;
  return ip;
}

std::optional<IpAddress> IpAddress::parse(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::nullopt;  // inet_pton would stop there
  in_addr a4{};
  // inet_pton takes only numeric addresses, so a host name gives nullopt and nothing is looked up.
  if (inet_pton(AF_INET, text.c_str(), &a4) == 1) return ipv4(a4);
  in6_addr a6{};
  if (inet_pton(AF_INET6, text.c_str(), &a6) == 1) return ipv6(a6);
  return std::nullopt;
}

std::string IpAddress::toString() const {
  // INET6_ADDRSTRLEN has room for either family's text. The zeroed buffer gives an empty string
  // for any other family.
  char buffer[INET6_ADDRSTRLEN] = {};
  if (family == AF_INET) inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
  if (family == AF_INET6) inet_ntop(AF_INET6, &v6, buffer, sizeof buffer);
  return buffer;
}

// Compares only the member that family selects. Two addresses of the same family that is neither
// IPv4 nor IPv6 count as equal.
bool IpAddress::operator==(const IpAddress& other) const {
  if (family != other.family) return false;
  if (family == AF_INET) return v4.s_addr == other.v4.s_addr;
  if (family == AF_INET6) return std::memcmp(&v6, &other.v6, sizeof v6) == 0;
  return true;
}

std::string portRefusal(uint16_t port) {
  // Refuses 0 to 22 and 25, so telnet's port 23 passes.
  if (port <= HIGHEST_REFUSED_LOW_PORT || port == MAIL_PORT) {
    return "port " + std::to_string(port);
  }
  return "";
}

std::string addressRefusal(const in_addr& address) {
  // The table is in host byte order, the address in network order.
  uint32_t host = ntohl(address.s_addr);
  for (const Ipv4Range& range : REFUSED_IPV4) {
    if (inIpv4Range(host, range)) return std::string(range.kind);
  }
  return "";
}

std::string addressRefusal(const in6_addr& address) {
  for (const Ipv6Range& range : REFUSED_IPV6) {
    if (!inIpv6Range(address, range)) continue;
    if (range.kind.empty()) return addressRefusal(embeddedIpv4(address));
    return std::string(range.kind);
  }
  return "";
}

std::string addressRefusal(const IpAddress& address) {
  if (address.family == AF_INET) return addressRefusal(address.v4);
  if (address.family == AF_INET6) return addressRefusal(address.v6);
  return "not an internet address";
}

namespace {

// The IPv4 address an IPv6 one carries (mapped, compatible, NAT64), as the policy reads them;
// any other address as it is.
IpAddress asJudged(const IpAddress& address) {
  if (address.family != AF_INET6) return address;
  for (const Ipv6Range& range : REFUSED_IPV6) {
    // Only entries with an empty kind carry an IPv4 address; the named ranges are passed over.
    if (range.kind.empty() && inIpv6Range(address.v6, range)) {
      return IpAddress::ipv4(embeddedIpv4(address.v6));
    }
  }
  return address;
}

// Both sides go through asJudged, so the IPv4-mapped form of one of the machine's IPv4 addresses
// matches too.
bool isOwnAddress(const IpAddress& address, const std::vector<IpAddress>& ownAddresses) {
  IpAddress judged = asJudged(address);
  for (const IpAddress& own : ownAddresses) {
    if (asJudged(own) == judged) return true;
  }
  return false;
}

}  // namespace

std::string policyRefusal(const IpAddress& address, uint16_t port, bool allowPrivate,
                          const std::vector<IpAddress>& ownAddresses) {
  // The port rule holds even with allowPrivate, which lifts the range and own-address checks only.
  std::string why = portRefusal(port);
  if (why.empty() && !allowPrivate) why = addressRefusal(address);
  if (why.empty() && !allowPrivate && isOwnAddress(address, ownAddresses)) {
    why = "this machine's own address";
  }
  // This matters with allowPrivate set; otherwise addressRefusal has already given this reason.
  if (why.empty() && address.family != AF_INET && address.family != AF_INET6) {
    why = "not an internet address";
  }
  return why.empty() ? "" : "refused by policy: " + why;
}

std::vector<IpAddress> interfaceAddresses(const ifaddrs* interfaces) {
  std::vector<IpAddress> addresses;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address.
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_INET) {
      // Copying into a sockaddr_in avoids reading the generic sockaddr through a pointer of
      // another type.
      sockaddr_in v4{};
      std::memcpy(&v4, entry->ifa_addr, sizeof v4);
      addresses.push_back(IpAddress::ipv4(v4.sin_addr));
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      sockaddr_in6 v6{};
      std::memcpy(&v6, entry->ifa_addr, sizeof v6);
      addresses.push_back(IpAddress::ipv6(v6.sin6_addr));
    }
  }
  return addresses;
}

std::vector<IpAddress> machineAddresses() {
  ifaddrs* interfaces = nullptr;
  // On failure there is no list to free, and the result is empty.
  if (::getifaddrs(&interfaces) != 0) return {};
  // The addresses are copied out before the list is freed, so the result does not depend on it.
  std::vector<IpAddress> addresses = interfaceAddresses(interfaces);
  ::freeifaddrs(interfaces);
  return addresses;
}

}  // namespace razized
