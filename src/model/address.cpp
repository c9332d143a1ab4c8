// Address fields read to kind, host, port and login, and written back in one form.
#include "model/address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include "model/board_text.h"

namespace razized {

namespace {

// Reads free-form address text into an Address and writes an Address back as text. parseAddress
// peels the field from the outside in: phone number first, then scheme, login, and finally host
// and port. Flags set on the way record what was written and what was dropped, and the import
// functions use them to decide between the address and the columns beside it and to report
// clean-ups. writeAddress leaves out whatever parsing would fill in again, which also makes its
// output usable as a key for comparing addresses.
constexpr std::string_view SCHEME_MARK = "://";
constexpr size_t HOST_NAME_MAX_LENGTH = 253;
constexpr size_t LABEL_MAX_LENGTH = 63;
// A local number has seven digits; fewer are a short IPv4 form ("127.1") or no number at all.
constexpr int PHONE_MIN_DIGITS = 7;
// A port has at most five digits; a longer number that is no phone number is no address either.
constexpr size_t PORT_MAX_DIGITS = 5;

// These two reasons are constants because they are used in more than one place; importAddress
// recognises a lone port number by comparing the reason with PORT_ONLY.
const std::string NOT_INTERNET = "not an internet address";
const std::string PORT_ONLY = "a port number, not an address";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
  // The test for empty text is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Bytes no address holds; a NUL would also cut the text short for inet_pton.
bool hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
    // the cast. A tab is let through because it may separate host and port.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// inet_pton wants a terminated string, hence the copy, and accepts only the full four-part form,
// so "127.1" is refused here.
bool isIpv4(std::string_view text) {
  in_addr address{};
  return text.find('\0') == std::string_view::npos &&
         inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool isIpv6(std::string_view text) {
  in6_addr address{};
  return text.find('\0') == std::string_view::npos &&
         inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

// Four dot-separated groups of one to three digits: what a phone number written with dots
// must not be.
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

std::optional<uint16_t> parsePort(std::string_view text) {
  // The limit on digits also keeps the sum at 99999 or less, so it cannot overflow. Zero passes
  // here; portNumber is the one that turns it into no port.
  if (!allDigits(text) || text.size() > PORT_MAX_DIGITS) return std::nullopt;
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// An underscore is accepted besides letters, digits and hyphens. Refusing empty labels is what
// makes "a..b" and an empty name fail in validHostName.
bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > LABEL_MAX_LENGTH) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '_';
  });
}

// A host name whose last label is not a number (that would be an abbreviated IPv4 form such as
// 127.1). A trailing dot is allowed. singleLabel is set for a name without a dot other than
// "localhost".
bool validHostName(std::string_view name, bool& singleLabel) {
  // The length is taken before the trailing dot is removed, so the dot counts towards the limit.
  if (name.size() > HOST_NAME_MAX_LENGTH) return false;
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (lowerAscii(name) == "localhost") return true;
  std::vector<std::string_view> labels;
  for (size_t start = 0;;) {
    size_t dot = name.find('.', start);
    labels.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (!std::all_of(labels.begin(), labels.end(), validLabel)) return false;
  singleLabel = labels.size() == 1;
  // For "127.1" the last label is "1", so the name is refused although each label is valid on its
  // own.
  return !allDigits(labels.back());
}

// At least seven digits, with nothing else but the punctuation listed below. One letter, colon or
// '@' is enough to make the text something else.
bool phoneNumber(std::string_view text) {
  int digits = 0;
  for (char c : text) {
    if (isDigit(c)) {
      ++digits;
    } else if (std::string_view(" -()+./").find(c) == std::string_view::npos) {
      return false;
    }
  }
  // An IPv4 address, alone or with its port after a space, is no phone number.
  return digits >= PHONE_MIN_DIGITS && !isDottedQuad(text.substr(0, text.find(' ')));
}

// Takes a copy and clears only kind, host, port and login. The flags for a dropped password or
// colon and a written scheme survive, so a caller can still tell what was in the text.
Address unusable(Address address, std::string reason) {
  address.kind = AddressKind::None;
  address.host.clear();
  address.port = 0;
  address.login.clear();
  address.reason = std::move(reason);
  return address;
}

// The host and port after the scheme and the login: "host", "host:port", "host port", "host:",
// "[v6]", "[v6]:port", "[v6] port" or a bare IPv6 address. Sets host, port and the flags; false
// when the text is none of these.
bool readHostPort(std::string_view text, Address& address) {
  std::string_view host;
  std::string_view port;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    // Brackets are only for IPv6; a host name or an IPv4 address inside them is refused.
    if (!isIpv6(host)) return false;
    if (!rest.empty()) {
      if (rest.front() != ':' && rest.front() != ' ' && rest.front() != '\t') return false;
      port = trimSpaces(rest.substr(1));
      hasPort = true;
    }
  } else if (size_t space = text.find_first_of(" \t"); space != std::string_view::npos) {
    host = text.substr(0, space);
    port = trimSpaces(text.substr(space));
    hasPort = true;
  } else if (size_t colons = std::count(text.begin(), text.end(), ':'); colons == 1) {
    size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasPort = true;
  } else if (colons == 0 || isIpv6(text)) {
    host = text;
  } else {
    return false;
  }
  // "host:" and "[::1]:" are read as if the colon were not there, and the port is left to the
  // default. A port that is present but unreadable makes the whole text fail further down.
  if (hasPort && port.empty() && text.back() == ':') {
    address.colonDropped = true;
    hasPort = false;
  }
  // The numeric forms are tried first because validHostName refuses a name whose last label is all
  // digits.
  if (!isIpv4(host) && !isIpv6(host) && !validHostName(host, address.singleLabel)) return false;
  address.host = std::string(host);
  if (hasPort) {
    std::optional<uint16_t> number = parsePort(port);
    if (!number) return false;
    address.port = *number;
    address.portWritten = true;
  }
  return true;
}

bool isV6(std::string_view host) {
  return host.find(':') != std::string_view::npos;
}

}  // namespace

const KindInfo& kindInfo(AddressKind kind) {
  for (const KindInfo& info : KINDS) {
    if (info.kind == kind) return info;
  }
  // A kind without an entry gets the last one, so the returned reference is valid for any value.
  return KINDS[std::size(KINDS) - 1];
}

// The caller picks the column to search through a pointer to member, so one loop serves both
// scheme names and the names in the speed field. Entries with no text in that column are skipped,
// and case and outer spaces are ignored.
std::optional<AddressKind> kindNamed(std::string_view name, const char* KindInfo::*column) {
  std::string wanted = lowerAscii(trimSpaces(name));
  for (const KindInfo& info : KINDS) {
    const char* text = info.*column;
    if (text != nullptr && lowerAscii(text) == wanted) return info.kind;
  }
  return std::nullopt;
}

bool Address::connectable() const {
  return kind != AddressKind::Phone && kind != AddressKind::None;
}

Address parseAddress(std::string_view field) {
  Address address;
  std::string_view text = trimSpaces(field);
  if (text.empty()) return unusable(address, "no address");
  if (hasControlBytes(text)) return unusable(address, NOT_INTERNET);
  // This has to come before the host is read: a number such as "555-1234" would otherwise pass as
  // a valid host name of one label.
  if (phoneNumber(text)) {
    address.kind = AddressKind::Phone;
    address.host = std::string(text);
    address.reason = "a phone number";
    return address;
  }
  address.kind = AddressKind::Telnet;
  if (size_t mark = text.find(SCHEME_MARK); mark != std::string_view::npos) {
    std::optional<AddressKind> kind = kindNamed(text.substr(0, mark), &KindInfo::scheme);
    if (!kind) return unusable(address, "not a telnet, SSH, RLogin or raw address");
    address.kind = *kind;
    address.schemeWritten = true;
    text.remove_prefix(mark + SCHEME_MARK.size());
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  }
  // The last '@' ends the login, so a password may contain one. From "guest:a@b@host" the login is
  // "guest", the host is "host", and everything after the first colon of the user part is dropped.
  if (size_t at = text.rfind('@'); at != std::string_view::npos) {
    std::string_view user = text.substr(0, at);
    size_t colon = user.find(':');
    address.passwordDropped = colon != std::string_view::npos;
    address.login = std::string(trimSpaces(user.substr(0, colon)));
    text.remove_prefix(at + 1);
  }
  text = trimSpaces(text);
  if (text.empty()) return unusable(address, NOT_INTERNET);
  // "2323" is reported as a lone port. A longer number such as "123456" goes on to readHostPort
  // and fails there with the general reason.
  if (!address.schemeWritten && address.login.empty() && allDigits(text) &&
      text.size() <= PORT_MAX_DIGITS) {
    return unusable(address, PORT_ONLY);
  }
  if (!readHostPort(text, address)) return unusable(address, NOT_INTERNET);
  if (!address.portWritten) {
    // A default port of 0 marks a kind that has none, so its address must name the port itself.
    address.port = kindInfo(address.kind).defaultPort;
    if (address.port == 0) return unusable(address, "a raw connection without its port");
  }
  return address;
}

Address addressOf(std::string_view addressField, std::string_view speedField) {
  Address address = parseAddress(addressField);
  // The speed field can change the kind only of an address that reads as telnet merely because it
  // has no scheme. A written scheme, a phone number and unusable text all stand as they are.
  if (address.kind != AddressKind::Telnet || address.schemeWritten) return address;
  std::optional<AddressKind> told = kindNamed(speedField, &KindInfo::syncterm);
  if (!told || *told == AddressKind::Telnet || *told == AddressKind::Phone) return address;
  address.kind = *told;
  // parseAddress has already filled in the telnet default, which must give way to the new kind's.
  // A port written in the address stays.
  if (!address.portWritten) {
    address.port = kindInfo(*told).defaultPort;
    if (address.port == 0) return unusable(address, "a raw connection without its port");
  }
  return address;
}

Address addressOf(const BoardRecord& board) {
  return addressOf(fieldOf(board, FIELD_LEFT3), fieldOf(board, FIELD_LEFT4));
}

std::string hostPortText(std::string_view host, uint16_t port) {
  // Brackets keep the port apart from the address's own colons: "::1" and 23 give "[::1]:23".
  std::string text = isV6(host) ? "[" + std::string(host) + "]" : std::string(host);
  return text + ":" + std::to_string(port);
}

std::string writeAddress(const Address& address) {
  if (address.kind == AddressKind::Phone) return address.host;
  if (!address.connectable() || address.host.empty()) return "";
  const KindInfo& info = kindInfo(address.kind);
  bool withScheme = address.kind != AddressKind::Telnet;
  // A default port is left out because reading supplies it again. A kind without a default must
  // show its port, or parseAddress would refuse the result.
  bool withPort = address.port != info.defaultPort || info.defaultPort == 0;
  std::string login = address.login.empty() ? "" : address.login + "@";
  std::string place;
  if (withPort) {
    place = hostPortText(address.host, address.port);
  } else {
    place = withScheme && isV6(address.host) ? "[" + address.host + "]" : address.host;
  }
  // A host name such as "5555-014" would read back as a phone number without its scheme.
  if (!withScheme && phoneNumber(login + place)) withScheme = true;
  std::string scheme = withScheme ? std::string(info.scheme) + std::string(SCHEME_MARK) : "";
  return scheme + login + place;
}

std::string addressLine(std::string_view address, std::string_view port, AddressKind kind) {
  Address read = parseAddress(address);
  std::optional<uint16_t> given = portNumber(port);
  std::string text(trimSpaces(address));
  if (read.kind == AddressKind::Phone) return text;
  if (!read.connectable()) {
    // Unreadable text is kept rather than lost, with the port from the column added unless it is
    // the telnet one. This can also complete a raw address that lacked nothing but its port.
    if (!text.empty() && given && *given != TELNET_PORT) text += ":" + std::to_string(*given);
    return text;
  }
  // What the address says itself outranks the arguments: a written scheme beats kind here, and a
  // written port beats the given one below. "host:2323" with a port column of "23" stays on 2323.
  if (!read.schemeWritten && kind != AddressKind::Phone && kind != AddressKind::None) {
    read.kind = kind;
  }
  if (!read.portWritten) read.port = given ? *given : kindInfo(read.kind).defaultPort;
  if (read.port == 0) return text;  // a raw connection that names no port
  return writeAddress(read);
}

ImportedAddress importAddress(std::string_view address, std::string_view port, AddressKind kind) {
  ImportedAddress imported;
  Address read = parseAddress(address);
  // Only a lone port number is refused, and line then stays empty. An empty address is no refusal;
  // it simply gives an empty line.
  if (read.kind == AddressKind::None && read.reason == PORT_ONLY) {
    imported.refusal = "only a port number (" + std::string(trimSpaces(address)) + "), no address";
    return imported;
  }
  imported.line = addressLine(address, port, kind);
  if (read.colonDropped) imported.cleanUps.push_back("trailing ':' dropped");
  if (read.passwordDropped) imported.cleanUps.push_back("password dropped");
  if (!read.login.empty()) imported.cleanUps.push_back("login \"" + read.login + "\" kept");
  if (read.schemeWritten) {
    const KindInfo& info = kindInfo(read.kind);
    imported.cleanUps.push_back("kind " + std::string(info.label) + " from " + info.scheme +
                                std::string(SCHEME_MARK));
  }
  return imported;
}

std::string addressKey(const Address& address, std::string_view field) {
  // Phone numbers and unreadable text have no parts to compare, so the key is the field itself,
  // trimmed and in lower case.
  if (!address.connectable()) return lowerAscii(trimSpaces(field));
  Address compared = address;
  // The key ignores login and case, and the default port falls away in writeAddress. "me@HOST:23"
  // and "host" therefore share one key as telnet addresses, while another port or kind gives a
  // different one.
  compared.login.clear();
  compared.host = lowerAscii(compared.host);
  return writeAddress(compared);
}

std::string addressKey(std::string_view field) {
  // The kind comes from the field alone here. A caller that also knows the speed field can pass
  // the result of addressOf to the other overload.
  return addressKey(parseAddress(field), field);
}

std::optional<uint16_t> portNumber(std::string_view text) {
  std::optional<uint16_t> port = parsePort(trimSpaces(text));
  // Comparing an empty optional with 0 gives false, so unreadable text falls through and is
  // returned empty as well.
  if (port == 0) return std::nullopt;
  return port;
}

bool isPhoneNumber(std::string_view address) {
  return parseAddress(address).kind == AddressKind::Phone;
}

bool isWebAddress(std::string_view text) {
  text = trimSpaces(text);
  // Eight characters are enough, being the length of the longest prefix tested below; shorter text
  // is simply taken whole.
  std::string lower = lowerAscii(text.substr(0, 8));
  bool prefixed =
      lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("www.");
  // A space inside means a sentence that happens to begin with a web address. tbgFromBoard relies
  // on this to keep such a note out of the WebAddress column.
  return prefixed && text.find(' ') == std::string_view::npos;
}

}  // namespace razized
