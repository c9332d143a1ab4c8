// The address field as callers type it: each form read to host and port, or refused with a reason.
#include "check/board_address.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

struct AddressCase {
  const char* field;
  const char* host;  // nullptr: no address
  uint16_t port;
  const char* reason;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << quotedBytes(c.field);
}

class AddressField : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressField, ReadsAsExpected) {
  const AddressCase& c = GetParam();
  AddressParse parsed = parseBoardAddress(c.field);
  if (c.host == nullptr) {
    EXPECT_FALSE(parsed.address.has_value()) << c.field << " gave " << parsed.address->host;
    EXPECT_EQ(parsed.reason, c.reason) << c.field;
  } else {
    ASSERT_TRUE(parsed.address.has_value()) << c.field << ": " << parsed.reason;
    EXPECT_EQ(parsed.address->host, c.host) << c.field;
    EXPECT_EQ(parsed.address->port, c.port) << c.field;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AddressField,
    ::testing::Values(AddressCase{"bbs.example.com", "bbs.example.com", 23, ""},
                      AddressCase{"bbs.example.com:2323", "bbs.example.com", 2323, ""},
                      AddressCase{"bbs.example.com 2323", "bbs.example.com", 2323, ""},
                      AddressCase{"  bbs.example.com:23  ", "bbs.example.com", 23, ""},
                      AddressCase{"bbs.example.com.", "bbs.example.com.", 23, ""},
                      AddressCase{"telnet://bbs.example.com:2323", "bbs.example.com", 2323, ""},
                      AddressCase{"TELNET://bbs.example.com/", "bbs.example.com", 23, ""},
                      AddressCase{"telnet://[2001:db8::7]:2323/", "2001:db8::7", 2323, ""},
                      AddressCase{"[2001:db8::7]:2323", "2001:db8::7", 2323, ""},
                      AddressCase{"[2001:db8::7]", "2001:db8::7", 23, ""},
                      AddressCase{"[2001:db8::7] 2323", "2001:db8::7", 2323, ""},
                      AddressCase{"2001:db8::7", "2001:db8::7", 23, ""},
                      AddressCase{"192.0.2.10", "192.0.2.10", 23, ""},
                      AddressCase{"192.0.2.10:6400", "192.0.2.10", 6400, ""},
                      AddressCase{"203.0.113.5 23", "203.0.113.5", 23, ""},
                      AddressCase{"localhost:2323", "localhost", 2323, ""},
                      AddressCase{"my_bbs.example.org:65535", "my_bbs.example.org", 65535, ""},
                      // Port 0 is an address; the policy refuses it.
                      AddressCase{"bbs.example.com:0", "bbs.example.com", 0, ""}));

INSTANTIATE_TEST_SUITE_P(
    NotChecked, AddressField,
    ::testing::Values(AddressCase{"", nullptr, 0, "no address"},
                      AddressCase{"   \t", nullptr, 0, "no address"},
                      AddressCase{"555-555-0142", nullptr, 0, "a phone number"},
                      AddressCase{"(555) 555-0142", nullptr, 0, "a phone number"},
                      AddressCase{"+1 555 555 0142", nullptr, 0, "a phone number"},
                      AddressCase{"1.800.555.0142", nullptr, 0, "a phone number"},
                      AddressCase{"ssh://bbs.example.com", nullptr, 0, "not a telnet address"},
                      AddressCase{"http://bbs.example.com/", nullptr, 0, "not a telnet address"},
                      AddressCase{"mybbs", nullptr, 0, "not an internet address"},
                      AddressCase{"call us!", nullptr, 0, "not an internet address"},
                      AddressCase{"bbs.example.com:", nullptr, 0, "not an internet address"},
                      AddressCase{"bbs.example.com:65536", nullptr, 0, "not an internet address"},
                      AddressCase{"bbs.example.com:23a", nullptr, 0, "not an internet address"},
                      AddressCase{"bbs.example.com 23 24", nullptr, 0, "not an internet address"},
                      AddressCase{"bbs..example.com", nullptr, 0, "not an internet address"},
                      AddressCase{"-bbs.example.com", nullptr, 0, "not an internet address"},
                      AddressCase{"bbs.exa\xe4mple.com", nullptr, 0, "not an internet address"},
                      AddressCase{"[bbs.example.com]:23", nullptr, 0, "not an internet address"},
                      AddressCase{"[2001:db8::7", nullptr, 0, "not an internet address"},
                      AddressCase{"2001:db8::7:2323:x", nullptr, 0, "not an internet address"},
                      // Abbreviated and whole-number IPv4 forms that a resolver would still accept.
                      AddressCase{"127.1", nullptr, 0, "not an internet address"},
                      AddressCase{"10.1.2", nullptr, 0, "not an internet address"},
                      AddressCase{"telnet://", nullptr, 0, "not an internet address"}));

// A NUL or other control byte ends no address early: the whole field is judged.
TEST(AddressField, ControlBytesMakeItUnusable) {
  for (std::string field :
       {std::string("127.0.0.1\0/255H", 15), std::string("bbs.example.com\x01"),
        std::string("bbs.example.com\0:23", 18), std::string("[::1\0]:23", 9)}) {
    AddressParse parsed = parseBoardAddress(field);
    EXPECT_FALSE(parsed.address.has_value()) << parsed.address->host;
    EXPECT_EQ(parsed.reason, "not an internet address");
  }
}

TEST(HostPort, BracketsOnlyAnIpv6Address) {
  EXPECT_EQ(formatHostPort("bbs.example.com", 23), "bbs.example.com:23");
  EXPECT_EQ(formatHostPort("2001:db8::7", 2323), "[2001:db8::7]:2323");
}

}  // namespace
}  // namespace razized
