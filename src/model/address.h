// What a board's address field means: how to reach the board (telnet, SSH, RLogin, a raw TCP
// connection, or a modem's phone number), where, and as whom; read from every form people write
// it in, and written back in one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"

namespace razized {

enum class AddressKind { Telnet, Ssh, Rlogin, Raw, Phone, None };

// What each kind is called, where, and the port it takes when none is written.
struct KindInfo {
  AddressKind kind;
  const char* name;      // as the sysop's options say it
  const char* label;     // as the plans and the docs say it
  const char* scheme;    // before "://" in the address field; nullptr: a kind with none
  uint16_t defaultPort;  // 0: none; a raw connection must name its port
  const char* syncterm;  // syncterm.lst's ConnectionType
  const char* qodem;     // the Qodem phone book's method
  const char* json;      // the JSON list's protocol
};

inline constexpr KindInfo KINDS[] = {
    {AddressKind::Telnet, "telnet", "telnet", "telnet", 23, "Telnet", "TELNET", "telnet"},
    {AddressKind::Ssh, "ssh", "SSH", "ssh", 22, "SSH", "SSH", "ssh"},
    {AddressKind::Rlogin, "rlogin", "RLogin", "rlogin", 513, "RLogin", "RLOGIN", "rlogin"},
    {AddressKind::Raw, "raw", "raw TCP", "raw", 0, "Raw", "SOCKET", "raw"},
    {AddressKind::Phone, "phone", "phone number", nullptr, 0, "Modem", "MODEM", "modem"},
    {AddressKind::None, "none", "no address", nullptr, 0, nullptr, nullptr, nullptr},
};

inline constexpr uint16_t TELNET_PORT = 23;

const KindInfo& kindInfo(AddressKind kind);

// The kind that a format's column of KINDS (&KindInfo::syncterm, &KindInfo::name, ...) calls
// name, in any case, spaces at the ends ignored; nullopt for a name the column does not have.
std::optional<AddressKind> kindNamed(std::string_view name, const char* KindInfo::*column);

// An address field as read.
struct Address {
  AddressKind kind = AddressKind::None;
  // A host name, an IPv4 address or an IPv6 address (without brackets); for a phone number the
  // number as written. Empty for no usable address.
  std::string host;
  // The port to connect to: the one written, else the kind's own. 0 for a phone number and for
  // no usable address.
  uint16_t port = 0;
  std::string login;  // the login name written before '@' ("new@bbs.example.org"), if any
  // Why a board cannot be connected to, for the check's report and the import's plan ("a
  // phone number", "no address", "a port number, not an address", "not an internet address",
  // ...); empty for one that can.
  std::string reason;

  // What reading it took off, for the import's plan to say.
  bool schemeWritten = false;    // the kind came from "telnet://", "ssh://", ...
  bool portWritten = false;      // a port was written, even the kind's own
  bool colonDropped = false;     // "bbs.example.org:" without the port after it
  bool passwordDropped = false;  // "user:password@host": the password is never kept
  // A host name without a dot ("mybbs"), which names a machine only on its own network: the
  // check never looks one up.
  bool singleLabel = false;

  // A board reached over the internet: telnet, SSH, RLogin or raw.
  bool connectable() const;
  bool operator==(const Address&) const = default;
};

// Reads an address field: "host", "host:port", "host port", "telnet://host:port/",
// "ssh://user@host:port", "rlogin://host", "raw://host:port", "[v6]:port", "[v6] port", a bare
// IPv4 or IPv6 address, a phone number ("555-555-0142", seven digits at least, and not a dotted
// IPv4 address). Spaces at the ends are trimmed; a trailing ':' and trailing '/' are dropped;
// "user@" is the login, and a password after it is dropped. A host name is labels of letters,
// digits, '-' and '_' between dots, the last not a number; a lone number of up to five digits
// is a port, and no address; a scheme of another kind (http://), control bytes and anything
// else give kind None and a reason.
Address parseAddress(std::string_view field);

// A board's address: its address field, read as above; a field without a scheme takes the kind
// from the speed field when an earlier import wrote it there ("SSH", "RLogin", "Raw"), with
// that kind's port when the field names none.
Address addressOf(const BoardRecord& board);
Address addressOf(std::string_view addressField, std::string_view speedField);

// The one written form of an address, for the list file and every format that takes one line:
// telnet as "host" or "host:port" (the port left out when it is 23), the other kinds as
// "ssh://host:port" (the port left out when it is the kind's own), "login@" before the host
// when there is a login, an IPv6 host in brackets before a port or after a scheme. A phone
// number as written; empty for no usable address.
std::string writeAddress(const Address& address);

// The address line of a format that gives the address and its port apart: address read as
// parseAddress reads it, of kind when it names none, on port (a portNumber) when it names
// none, and written with writeAddress. A phone number is kept as written; an address that is
// no usable one too, with the port after a ':' unless it is 23 or none.
std::string addressLine(std::string_view address, std::string_view port,
                        AddressKind kind = AddressKind::Telnet);

// An address a list gives, as an import keeps it.
struct ImportedAddress {
  std::string line;  // addressLine's
  // What reading it mended, in words for the import's plan: "trailing ':' dropped", "password
  // dropped", "login \"new\" kept", "kind SSH from ssh://".
  std::vector<std::string> cleanUps;
  // Set when the board is not to be imported for its address: "only a port number (8086), no
  // address".
  std::string refusal;
};

// The address line of address and port as addressLine gives it, and what reading it mended.
ImportedAddress importAddress(std::string_view address, std::string_view port = {},
                              AddressKind kind = AddressKind::Telnet);

// "host:port", "[v6]:port": where a connection goes, for messages.
std::string hostPortText(std::string_view host, uint16_t port);

// The address as two addresses are compared: the kind, the host in lower case and the port
// when it is not the kind's own ("bbs.example.org", "bbs.example.org:2323",
// "ssh://bbs.example.org"), the login left out; so "host port", "host:port" and
// "telnet://host:port/" are one address. A phone number and a field that is no usable address
// compare as their text in lower case. Empty for an empty field.
std::string addressKey(const Address& address, std::string_view field);
std::string addressKey(std::string_view field);

// A port written alone, as a list's port column holds it: 1 to 65535, spaces at the ends
// ignored; nullopt for anything else ("", "n/a", "0").
std::optional<uint16_t> portNumber(std::string_view text);

// A phone number as parseAddress reads one.
bool isPhoneNumber(std::string_view address);

// A web address: http://, https:// or www. before text without spaces.
bool isWebAddress(std::string_view text);

}  // namespace razized
