// The address field in every form people write it: read to kind, host, port and login, written
// back in one form, compared by the duplicate rule, and the phone numbers told from hosts.
#include "model/address.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"
#include "model/duplicates.h"

namespace razized {
namespace {

using K = AddressKind;

struct AddressCase {
  std::string field;
  AddressKind kind;
  const char* host;
  uint16_t port;
  const char* login;
  const char* written;  // writeAddress of what was read
  const char* reason;   // why it cannot be connected to; "" when it can
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << quotedBytes(c.field);
}

class AddressField : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressField, ReadsAndWritesBack) {
  const AddressCase& c = GetParam();
  Address read = parseAddress(c.field);
  EXPECT_EQ(read.kind, c.kind);
  EXPECT_EQ(read.host, c.host);
  EXPECT_EQ(read.port, c.port);
  EXPECT_EQ(read.login, c.login);
  EXPECT_EQ(read.reason, c.reason);
  EXPECT_EQ(writeAddress(read), c.written);
  // What is written reads back as the same address.
  Address again = parseAddress(writeAddress(read));
  if (read.connectable()) {
    EXPECT_EQ(again.kind, read.kind);
    EXPECT_EQ(again.host, read.host);
    EXPECT_EQ(again.port, read.port);
    EXPECT_EQ(again.login, read.login);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Telnet, AddressField,
    ::testing::Values(
        AddressCase{"bbs.example.com", K::Telnet, "bbs.example.com", 23, "", "bbs.example.com", ""},
        AddressCase{"bbs.example.com:2323", K::Telnet, "bbs.example.com", 2323, "",
                    "bbs.example.com:2323", ""},
        AddressCase{"bbs.example.com 2323", K::Telnet, "bbs.example.com", 2323, "",
                    "bbs.example.com:2323", ""},
        AddressCase{"  bbs.example.com:23  ", K::Telnet, "bbs.example.com", 23, "",
                    "bbs.example.com", ""},
        AddressCase{"bbs.example.com.", K::Telnet, "bbs.example.com.", 23, "", "bbs.example.com.",
                    ""},
        AddressCase{"telnet://bbs.example.com:2323", K::Telnet, "bbs.example.com", 2323, "",
                    "bbs.example.com:2323", ""},
        AddressCase{"TELNET://bbs.example.com/", K::Telnet, "bbs.example.com", 23, "",
                    "bbs.example.com", ""},
        AddressCase{"telnet://[2001:db8::7]:2323/", K::Telnet, "2001:db8::7", 2323, "",
                    "[2001:db8::7]:2323", ""},
        AddressCase{"[2001:db8::7]:2323", K::Telnet, "2001:db8::7", 2323, "", "[2001:db8::7]:2323",
                    ""},
        AddressCase{"[2001:db8::7]", K::Telnet, "2001:db8::7", 23, "", "2001:db8::7", ""},
        AddressCase{"[2001:db8::7] 2323", K::Telnet, "2001:db8::7", 2323, "", "[2001:db8::7]:2323",
                    ""},
        AddressCase{"2001:db8::7", K::Telnet, "2001:db8::7", 23, "", "2001:db8::7", ""},
        AddressCase{"192.0.2.10", K::Telnet, "192.0.2.10", 23, "", "192.0.2.10", ""},
        AddressCase{"192.0.2.10:6400", K::Telnet, "192.0.2.10", 6400, "", "192.0.2.10:6400", ""},
        AddressCase{"203.0.113.5 23", K::Telnet, "203.0.113.5", 23, "", "203.0.113.5", ""},
        AddressCase{"localhost:2323", K::Telnet, "localhost", 2323, "", "localhost:2323", ""},
        AddressCase{"my_bbs.example.org:65535", K::Telnet, "my_bbs.example.org", 65535, "",
                    "my_bbs.example.org:65535", ""},
        // Port 0 is an address; the check's policy refuses it.
        AddressCase{"bbs.example.com:0", K::Telnet, "bbs.example.com", 0, "", "bbs.example.com:0",
                    ""},
        // A name without a dot is a host of the sysop's own network.
        AddressCase{"mybbs:2323", K::Telnet, "mybbs", 2323, "", "mybbs:2323", ""}));

INSTANTIATE_TEST_SUITE_P(
    OtherKinds, AddressField,
    ::testing::Values(
        AddressCase{"ssh://bbs.example.com", K::Ssh, "bbs.example.com", 22, "",
                    "ssh://bbs.example.com", ""},
        AddressCase{"ssh://bbs.example.com:22", K::Ssh, "bbs.example.com", 22, "",
                    "ssh://bbs.example.com", ""},
        AddressCase{"SSH://new@bbs.example.com:2222/", K::Ssh, "bbs.example.com", 2222, "new",
                    "ssh://new@bbs.example.com:2222", ""},
        AddressCase{"ssh://[2001:db8::7]", K::Ssh, "2001:db8::7", 22, "", "ssh://[2001:db8::7]",
                    ""},
        AddressCase{"ssh://2001:db8::7", K::Ssh, "2001:db8::7", 22, "", "ssh://[2001:db8::7]", ""},
        AddressCase{"rlogin://bbs.example.com", K::Rlogin, "bbs.example.com", 513, "",
                    "rlogin://bbs.example.com", ""},
        AddressCase{"rlogin://guest@bbs.example.com:5513", K::Rlogin, "bbs.example.com", 5513,
                    "guest", "rlogin://guest@bbs.example.com:5513", ""},
        AddressCase{"raw://bbs.example.com:6400", K::Raw, "bbs.example.com", 6400, "",
                    "raw://bbs.example.com:6400", ""},
        AddressCase{"555-555-0142", K::Phone, "555-555-0142", 0, "", "555-555-0142",
                    "a phone number"},
        AddressCase{"(555) 555-0142", K::Phone, "(555) 555-0142", 0, "", "(555) 555-0142",
                    "a phone number"},
        AddressCase{"+1 555 555 0142", K::Phone, "+1 555 555 0142", 0, "", "+1 555 555 0142",
                    "a phone number"},
        AddressCase{"1.800.555.0142", K::Phone, "1.800.555.0142", 0, "", "1.800.555.0142",
                    "a phone number"}));

// The junk real lists hold: what can be mended is, what cannot says why.
INSTANTIATE_TEST_SUITE_P(
    Junk, AddressField,
    ::testing::Values(
        AddressCase{"bbs.example.org:", K::Telnet, "bbs.example.org", 23, "", "bbs.example.org",
                    ""},
        AddressCase{"new@bbs.example.net", K::Telnet, "bbs.example.net", 23, "new",
                    "new@bbs.example.net", ""},
        AddressCase{"bbs:secret@bbs.example.net:2300", K::Telnet, "bbs.example.net", 2300, "bbs",
                    "bbs@bbs.example.net:2300", ""},
        AddressCase{"ssh://bbs:secret@bbs.example.net", K::Ssh, "bbs.example.net", 22, "bbs",
                    "ssh://bbs@bbs.example.net", ""},
        // A host name that reads as a phone number once the colon or scheme is gone keeps
        // its scheme when written, so that it reads back as the same telnet address.
        AddressCase{"5555-014:", K::Telnet, "5555-014", 23, "", "telnet://5555-014", ""},
        AddressCase{"telnet://5555-014", K::Telnet, "5555-014", 23, "", "telnet://5555-014", ""},
        AddressCase{"8086", K::None, "", 0, "", "", "a port number, not an address"},
        AddressCase{"", K::None, "", 0, "", "", "no address"},
        AddressCase{"   \t", K::None, "", 0, "", "", "no address"},
        AddressCase{"raw://bbs.example.com", K::None, "", 0, "", "",
                    "a raw connection without its port"},
        AddressCase{"http://bbs.example.com/", K::None, "", 0, "", "",
                    "not a telnet, SSH, RLogin or raw address"},
        AddressCase{"call us!", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"bbs.example.com:65536", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"bbs.example.com:23a", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"bbs.example.com:telnet", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"bbs.example.com 23 24", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"bbs..example.com", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"-bbs.example.com", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"bbs.exa\xe4mple.com", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"[bbs.example.com]:23", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"[2001:db8::7", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"2001:db8::7:2323:x", K::None, "", 0, "", "", "not an internet address"},
        // Abbreviated and whole-number IPv4 forms that a resolver would still accept.
        AddressCase{"127.1", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"10.1.2", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"123456", K::None, "", 0, "", "", "not an internet address"},
        AddressCase{"telnet://", K::None, "", 0, "", "", "not an internet address"},
        // A NUL or other control byte ends no address early: the whole field is judged.
        AddressCase{std::string("127.0.0.1\0/255H", 15), K::None, "", 0, "", "",
                    "not an internet address"},
        AddressCase{std::string("bbs.example.com\0:23", 18), K::None, "", 0, "", "",
                    "not an internet address"},
        AddressCase{"bbs.example.com\x01", K::None, "", 0, "", "", "not an internet address"}));

TEST(AddressField, SaysWhatItCleanedUp) {
  Address colon = parseAddress("bbs.example.org:");
  EXPECT_TRUE(colon.colonDropped);
  EXPECT_FALSE(colon.portWritten);
  Address password = parseAddress("bbs:secret@bbs.example.net");
  EXPECT_TRUE(password.passwordDropped);
  EXPECT_EQ(writeAddress(password).find("secret"), std::string::npos);
  Address scheme = parseAddress("ssh://bbs.example.net");
  EXPECT_TRUE(scheme.schemeWritten);
  Address plain = parseAddress("bbs.example.net:2323");
  EXPECT_FALSE(plain.colonDropped || plain.passwordDropped || plain.schemeWritten);
  EXPECT_TRUE(plain.portWritten);
  EXPECT_FALSE(plain.singleLabel);
  EXPECT_TRUE(parseAddress("mybbs").singleLabel);
}

TEST(AddressField, AnEarlierImportsSpeedWordGivesTheKind) {
  Address ssh = addressOf("ssh.example.org:22", "SSH");
  EXPECT_EQ(ssh.kind, AddressKind::Ssh);
  EXPECT_EQ(ssh.port, 22);
  EXPECT_EQ(addressOf("rlogin.example.org", "RLogin").port, 513);
  EXPECT_EQ(addressOf("raw.example.org:6400", "raw").kind, AddressKind::Raw);
  EXPECT_EQ(addressOf("raw.example.org", "Raw").kind, AddressKind::None);  // no port to dial
  EXPECT_EQ(addressOf("bbs.example.org", "33600").kind, AddressKind::Telnet);
  // A scheme written in the address is the board's kind whatever the speed says.
  EXPECT_EQ(addressOf("telnet://bbs.example.org", "SSH").kind, AddressKind::Telnet);
}

TEST(AddressLine, JoinsAFormatsAddressAndPort) {
  EXPECT_EQ(addressLine("bbs.example.org", "2323"), "bbs.example.org:2323");
  EXPECT_EQ(addressLine("bbs.example.org", "23"), "bbs.example.org");
  EXPECT_EQ(addressLine("bbs.example.org", ""), "bbs.example.org");
  EXPECT_EQ(addressLine("bbs.example.org", "n/a"), "bbs.example.org");
  EXPECT_EQ(addressLine("bbs.example.org:2424", "2323"), "bbs.example.org:2424");  // its own
  EXPECT_EQ(addressLine("telnet://bbs.example.org/", "23"), "bbs.example.org");
  EXPECT_EQ(addressLine("2001:db8::1", "2300"), "[2001:db8::1]:2300");
  EXPECT_EQ(addressLine("", "2323"), "");
  EXPECT_EQ(addressLine("555-555-0142", "23"), "555-555-0142");
  EXPECT_EQ(addressLine("ssh.example.org", "22", AddressKind::Ssh), "ssh://ssh.example.org");
  EXPECT_EQ(addressLine("ssh.example.org", "", AddressKind::Ssh), "ssh://ssh.example.org");
  EXPECT_EQ(addressLine("ssh.example.org", "2222", AddressKind::Ssh), "ssh://ssh.example.org:2222");
  EXPECT_EQ(addressLine("raw.example.org", "6400", AddressKind::Raw), "raw://raw.example.org:6400");
  EXPECT_EQ(addressLine("raw.example.org", "", AddressKind::Raw), "raw.example.org");
  // What is no address is kept as written for the sysop to mend, with its port.
  EXPECT_EQ(addressLine("call us", "2323"), "call us:2323");
}

TEST(KindNames, EachFormatsNameGivesItsKind) {
  EXPECT_EQ(kindNamed("RLogin", &KindInfo::syncterm), AddressKind::Rlogin);
  EXPECT_EQ(kindNamed(" telnet ", &KindInfo::syncterm), AddressKind::Telnet);
  EXPECT_EQ(kindNamed("SOCKET", &KindInfo::qodem), AddressKind::Raw);
  EXPECT_EQ(kindNamed("ssh", &KindInfo::json), AddressKind::Ssh);
  EXPECT_EQ(kindNamed("modem", &KindInfo::scheme), std::nullopt);
  EXPECT_EQ(kindNamed("", &KindInfo::name), std::nullopt);
  for (const KindInfo& info : KINDS) EXPECT_EQ(kindInfo(info.kind).kind, info.kind);
}

TEST(Address, PhoneNumbersAreToldFromHosts) {
  for (const char* phone : {"555-555-0142", "+1 (555) 555 0142", "555.555.0142", "0171/23456"}) {
    EXPECT_TRUE(isPhoneNumber(phone)) << phone;
  }
  for (const char* host :
       {"10.0.0.1", "bbs.example.org", "bbs.example.org:2323", "192.168.1.2:23", "", "12",
        // An IPv4 address and its port after a space, as the check reads it too.
        "203.0.113.5 2323", " 203.0.113.5  23 "}) {
    EXPECT_FALSE(isPhoneNumber(host)) << host;
  }
}

TEST(Address, HostAndPortAreWrittenWithBracketsOnlyForIpv6) {
  EXPECT_EQ(hostPortText("bbs.example.com", 23), "bbs.example.com:23");
  EXPECT_EQ(hostPortText("2001:db8::7", 2323), "[2001:db8::7]:2323");
}

TEST(DuplicateRule, AddressesMatchAfterNormalising) {
  const char* same[] = {"bbs.example.org",    "BBS.Example.ORG",
                        " bbs.example.org ",  "telnet://bbs.example.org",
                        "bbs.example.org:23", "telnet://bbs.example.org:23/",
                        "bbs.example.org:",   "guest@bbs.example.org"};
  for (const char* address : same) EXPECT_EQ(addressKey(address), "bbs.example.org") << address;
  EXPECT_NE(addressKey("bbs.example.org:2323"), addressKey("bbs.example.org"));
  EXPECT_EQ(addressKey("[2001:db8::1]:23"), addressKey("2001:db8::1"));
  EXPECT_EQ(addressKey("2001:db8::23"), "2001:db8::23");  // the end of an address, not a port
  EXPECT_EQ(addressKey("   "), "");
  // Another kind on the same host is another address.
  EXPECT_NE(addressKey("ssh://bbs.example.org"), addressKey("bbs.example.org"));
  EXPECT_EQ(addressKey("ssh://bbs.example.org:22"), addressKey("SSH://BBS.example.org"));
}

TEST(DuplicateRule, HostSpacePortIsHostColonPort) {
  EXPECT_EQ(addressKey("bbs.example.org 2323"), addressKey("bbs.example.org:2323"));
  EXPECT_EQ(addressKey("[2001:db8::1] 2300"), addressKey("[2001:db8::1]:2300"));
  DuplicateIndex index;
  BoardRecord colon;
  colon.fields[0] = "Copper Lantern";
  colon.fields[2] = "lantern.example.org:2323";
  index.add(colon, 1);
  BoardRecord space;
  space.fields[0] = "Lantern of Copper";
  space.fields[2] = "lantern.example.org 2323";
  std::optional<DuplicateMatch> match = index.find(space);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->number, 1);
  EXPECT_EQ(match->by, SameBy::Address);
}

}  // namespace
}  // namespace razized
