// Parsing of a board's address field: the forms callers type, phone numbers, and the rest.
#include "check/board_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "charset/charset.h"

namespace razized {

namespace {

// Turns the text of an address field into a host and port, or into a reason why it gives none.
// parseBoardAddress takes off the outer forms one after another: blanks, a scheme, brackets, then
// the blank or colon before a port. What is left goes to withHost, the one place that builds a
// BoardAddress. A port that cannot be read arrives there as an empty optional, so the callers pass
// on parsePort's result untested. Names are judged by their form alone; nothing is looked up.
constexpr std::string_view TELNET_SCHEME = "telnet://";
constexpr size_t HOST_NAME_MAX_LENGTH = 253;
constexpr size_t LABEL_MAX_LENGTH = 63;

AddressParse none(std::string reason) {
  return AddressParse{std::nullopt, std::move(reason)};
}

AddressParse unusable() {
  return none("not an internet address");
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes no address holds; a NUL would also cut the text short for inet_pton.
bool hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // A tab passes because it may stand between host and port. A line end inside the field does
    // not.
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool isIpv4(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  in_addr address{};
  // inet_pton needs a terminated string, hence the copy. It takes only the full four-part form, so
  // 127.1 fails here.
  return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool isIpv6(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

std::optional<uint16_t> parsePort(std::string_view text) {
  // Five digits at most keep the sum below 100000, so it cannot overflow before the range test.
  // "00023" gives 23, "65536" gives nothing, and 0 is let through.
  if (!allDigits(text) || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Splits at every dot and keeps empty pieces, so "a..b" gives "a", "" and "b" and validLabel can
// refuse it. The result has at least one label, and its views point into name.
std::vector<std::string_view> labelsOf(std::string_view name) {
  std::vector<std::string_view> labels;
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    labels.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels;
}

bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > LABEL_MAX_LENGTH) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// A host name with at least one dot whose last label is not a number (that would be an
// abbreviated IPv4 form such as 127.1), or "localhost".
bool validHostName(std::string_view name) {
  if (name.size() > HOST_NAME_MAX_LENGTH) return false;
  // One final dot marks a fully qualified name; left on, it would add an empty last label. Only
  // this check drops it: withHost keeps the host as typed.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "localhost") return true;
  std::vector<std::string_view> labels = labelsOf(name);
  if (labels.size() < 2) return false;
  if (!std::all_of(labels.begin(), labels.end(), validLabel)) return false;
  return !allDigits(labels.back());
}

AddressParse withHost(std::string_view host, std::optional<uint16_t> port) {
  if (!port) return unusable();
  if (!isIpv4(host) && !isIpv6(host) && !validHostName(host)) return unusable();
  return AddressParse{BoardAddress{std::string(host), *port}, ""};
}

// "[v6]", "[v6]:port" or "[v6] port".
AddressParse parseBracketed(std::string_view text) {
  size_t close = text.find(']');
  if (close == std::string_view::npos) return unusable();
  // The caller has seen '[' at the front, so close is at least 1 and the length cannot wrap.
  std::string_view host = text.substr(1, close - 1);
  std::string_view rest = text.substr(close + 1);
  if (!isIpv6(host)) return unusable();
  if (rest.empty()) return withHost(host, TELNET_PORT);
  if (rest.front() != ':' && rest.front() != ' ') return unusable();
  // With a separator present a port must follow: "[::1]:" is refused and does not fall back to
  // TELNET_PORT.
  return withHost(host, parsePort(trim(rest.substr(1))));
}

}  // namespace

AddressParse parseBoardAddress(std::string_view field) {
  std::string_view text = trim(field);
  if (text.empty()) return none("no address");
  if (hasControlBytes(text)) return unusable();
  if (isPhoneNumber(text)) return none("a phone number");
  if (startsWithIgnoreCase(text, TELNET_SCHEME)) {
    text.remove_prefix(TELNET_SCHEME.size());
    // Only one slash at the very end is dropped; a path after the host stays and makes the address
    // unusable.
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  } else if (text.find("://") != std::string_view::npos) {
    return none("not a telnet address");
  }
  if (text.empty()) return unusable();
  if (text.front() == '[') return parseBracketed(text);

  size_t space = text.find_first_of(" \t");
  if (space != std::string_view::npos) {
    // Everything after the first blank must be the port, so "bbs.example.org 23 x" is refused.
    return withHost(text.substr(0, space), parsePort(trim(text.substr(space))));
  }
  size_t colons = std::count(text.begin(), text.end(), ':');
  if (colons == 0) return withHost(text, TELNET_PORT);
  if (colons == 1) {
    size_t colon = text.find(':');
    return withHost(text.substr(0, colon), parsePort(text.substr(colon + 1)));
  }
  // With two or more colons a port could not be told from the address's last group, as in
  // "::1:23", so the whole text is read as the host. A port needs the bracketed form.
  if (isIpv6(text)) return withHost(text, TELNET_PORT);
  return unusable();
}

std::string formatHostPort(const std::string& host, uint16_t port) {
  // Of the hosts parseBoardAddress accepts, only IPv6 addresses hold a colon: "::1" with port 23
  // becomes "[::1]:23".
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace razized
