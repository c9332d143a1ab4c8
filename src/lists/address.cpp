// Telnet addresses and phone numbers on a board's address line.
#include "lists/address.h"

#include "lists/board_text.h"

namespace razized {

namespace {

// Sorts address lines into phone numbers, web addresses and telnet hosts, and splits, rebuilds and
// compares the telnet ones. Splitting and comparing both start from bareAddress, so the scheme,
// outer spaces and trailing slashes never count. Both joining functions run the host through
// splitAddress first, which lets a port already written in the host win over the one passed beside
// it. Text that does not parse is not reported as an error: it comes back whole as the host.
constexpr std::string_view TELNET_SCHEME = "telnet://";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// The length check comes before the sum, so value stays at 99999 or less and cannot overflow.
// Leading zeros pass within five digits: "00080" counts as 80, while "0" and "65536" are refused.
bool isPort(std::string_view text) {
  if (!allDigits(text) || text.size() > 5) return false;
  long value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value >= 1 && value <= 65535;
}

// Four dot-separated groups of one to three digits.
bool isDottedQuad(std::string_view text) {
  int groups = 0;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view group = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!allDigits(group) || group.size() > 3) return false;
    ++groups;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return groups == 4;
}

// The address without spaces at its ends, "telnet://" before it and '/' after it.
std::string_view bareAddress(std::string_view address) {
  address = trimSpaces(address);
  if (lowerAscii(address.substr(0, TELNET_SCHEME.size())) == TELNET_SCHEME) {
    address.remove_prefix(TELNET_SCHEME.size());
  }
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  // Trimmed again, since taking off the scheme or a slash can bare a space, as in "host /". The
  // result is a view into the caller's text and must not outlive it.
  return trimSpaces(address);
}

}  // namespace

// A local number has seven digits; fewer are a short IPv4 form ("127.1") or no number at all.
constexpr int PHONE_MIN_DIGITS = 7;

bool isPhoneNumber(std::string_view address) {
  address = trimSpaces(address);
  int digits = 0;
  for (char c : address) {
    if (isDigit(c)) {
      ++digits;
    } else if (std::string_view(" -()+./").find(c) == std::string_view::npos) {
      return false;
    }
  }
  // An IPv4 address, alone or with its port after a space, is no phone number.
  return digits >= PHONE_MIN_DIGITS && !isDottedQuad(address.substr(0, address.find(' ')));
}

HostPort splitAddress(std::string_view address) {
  std::string_view bare = bareAddress(address);
  if (!bare.empty() && bare.front() == '[') {
    size_t close = bare.find(']');
    if (close != std::string_view::npos) {
      std::string_view rest = bare.substr(close + 1);
      if (rest.empty()) return {std::string(bare.substr(1, close - 1)), ""};
      if (rest.front() == ':' && isPort(rest.substr(1))) {
        return {std::string(bare.substr(1, close - 1)), std::string(rest.substr(1))};
      }
    }
    // A missing bracket or a bad port leaves the text whole, brackets included: "[::1]:99999" is
    // all host.
    return {std::string(bare), ""};
  }
  size_t colon = bare.find(':');
  // A second colon means a bare IPv6 address, whose last group must not be taken for a port:
  // "fe80::1" stays all host.
  if (colon != std::string_view::npos && bare.find(':', colon + 1) == std::string_view::npos &&
      isPort(bare.substr(colon + 1))) {
    return {std::string(bare.substr(0, colon)), std::string(bare.substr(colon + 1))};
  }
  return {std::string(bare), ""};
}

std::string joinAddress(std::string_view host, std::string_view port) {
  HostPort given = splitAddress(host);
  std::string_view chosen = given.port.empty() ? trimSpaces(port) : std::string_view(given.port);
  return addressWithPort(given.host, isPort(chosen) && chosen != TELNET_PORT_TEXT ? chosen : "");
}

std::string addressWithPort(std::string_view host, std::string_view port) {
  HostPort given = splitAddress(host);
  std::string_view chosen = given.port.empty() ? trimSpaces(port) : std::string_view(given.port);
  if (given.host.empty() || chosen.empty()) return given.host;
  // Without brackets the port would read as one more IPv6 group: "::1" with 2323 gives
  // "[::1]:2323".
  if (given.host.find(':') != std::string::npos) {
    return "[" + given.host + "]:" + std::string(chosen);
  }
  return given.host + ":" + std::string(chosen);
}

std::string addressKey(std::string_view address) {
  std::string key = lowerAscii(bareAddress(address));
  constexpr std::string_view DEFAULT_PORT = ":23";
  // The strict comparison leaves a lone ":23" as it is and ensures before is not empty when back()
  // is called.
  if (key.size() > DEFAULT_PORT.size() &&
      std::string_view(key).substr(key.size() - DEFAULT_PORT.size()) == DEFAULT_PORT) {
    std::string_view before = std::string_view(key).substr(0, key.size() - DEFAULT_PORT.size());
    // host:23 and [v6]:23, but not the end of a bare IPv6 address such as ::23.
    if (before.find(':') == std::string_view::npos || before.back() == ']') {
      key.resize(before.size());
    }
  }
  // Runs after the port is cut, so "[::1]:23" and "::1" share the key "::1"; "[::1]:2323" ends in
  // a digit and keeps its brackets.
  if (key.size() > 2 && key.front() == '[' && key.back() == ']')
    key = key.substr(1, key.size() - 2);
  return key;
}

bool isWebAddress(std::string_view text) {
  text = trimSpaces(text);
  std::string lower = lowerAscii(text.substr(0, 8));
  bool prefixed =
      lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("www.");
  return prefixed && text.find(' ') == std::string_view::npos;
}

// Brackets, slashes, spaces and '@' are refused, so an IPv6 host must come without its brackets,
// as splitAddress gives it.
bool isPlainHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' ||
              c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace razized
