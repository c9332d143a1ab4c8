// A board's address field read as an internet address: host and port, or why it is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lists/address.h"

namespace razized {

struct BoardAddress {
  std::string host;  // a host name, a dotted IPv4 address or an IPv6 address (no brackets)
  uint16_t port = TELNET_PORT;
};

struct AddressParse {
  std::optional<BoardAddress> address;
  std::string reason;  // without an address: "no address", "a phone number", ...
};

// Reads the whole address field: "host", "host:port", "host port", "telnet://host:port",
// "[v6]:port" or a bare IPv6 address, port 23 when none is given. A host name needs a dot
// (or is "localhost"); phone numbers and anything else give no address and a reason.
AddressParse parseBoardAddress(std::string_view field);

// The address as "host:port", with brackets around an IPv6 address.
std::string formatHostPort(const std::string& host, uint16_t port);

}  // namespace razized
