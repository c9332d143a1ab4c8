// A board's address line: a telnet host with its port, or a phone number, and the form in which
// two addresses are compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razized {

// Telnet's port, taken when an address names none; and as an address line writes it.
inline constexpr uint16_t TELNET_PORT = 23;
inline constexpr std::string_view TELNET_PORT_TEXT = "23";

struct HostPort {
  std::string host;  // an IPv6 address without its brackets
  std::string port;  // digits, or empty when the address names none
};

// A phone number: digits with the usual separators ("555-555-0142", "+1 (555) 555 0142"), at
// least seven, and not a dotted IPv4 address (alone, or with a port after a space).
bool isPhoneNumber(std::string_view address);

// Host and port of an address line: "telnet://" and a trailing '/' are taken off, "[v6]:port"
// and "host:port" are split; anything else is all host.
HostPort splitAddress(std::string_view address);

// The address line for a host and a port: the port is left out when it is 23 or no port number
// at all (empty, or text such as "n/a"). A host that
// names its own port keeps it; an IPv6 host gets brackets before a port.
std::string joinAddress(std::string_view host, std::string_view port);

// The address line for a host and a port, with the port whatever it is: for a connection that
// is not telnet, where leaving out port 23 would mislead.
std::string addressWithPort(std::string_view host, std::string_view port);

// The address as two addresses are compared: spaces trimmed, lower case, without "telnet://",
// a trailing '/' or the default port 23. Empty for an empty address.
std::string addressKey(std::string_view address);

// A web address: http://, https:// or www. before text without spaces.
bool isWebAddress(std::string_view text);

// A host name or IP address that can go into a telnet:// link as it is.
bool isPlainHost(std::string_view host);

}  // namespace razized
