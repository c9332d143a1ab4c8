// Addresses and the duplicate rule: host and port, phone numbers, and which boards are one.
#include "lists/address.h"

#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "lists/duplicates.h"

namespace razized {
namespace {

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

struct SplitCase {
  const char* address;
  const char* host;
  const char* port;
};

TEST(Address, SplitsIntoHostAndPort) {
  const SplitCase cases[] = {
      {"bbs.example.org", "bbs.example.org", ""},
      {" bbs.example.org:2323 ", "bbs.example.org", "2323"},
      {"telnet://BBS.example.org:23/", "BBS.example.org", "23"},
      {"[2001:db8::1]:2300", "2001:db8::1", "2300"},
      {"[2001:db8::1]", "2001:db8::1", ""},
      {"2001:db8::1", "2001:db8::1", ""},
      {"bbs.example.org:telnet", "bbs.example.org:telnet", ""},
      {"bbs.example.org:99999", "bbs.example.org:99999", ""},
  };
  for (const SplitCase& c : cases) {
    HostPort split = splitAddress(c.address);
    EXPECT_EQ(split.host, c.host) << c.address;
    EXPECT_EQ(split.port, c.port) << c.address;
  }
}

TEST(Address, JoinsTheTelnetPortOnlyWhenItIsNot23) {
  EXPECT_EQ(joinAddress("bbs.example.org", "2323"), "bbs.example.org:2323");
  EXPECT_EQ(joinAddress("bbs.example.org", "23"), "bbs.example.org");
  EXPECT_EQ(joinAddress("bbs.example.org", ""), "bbs.example.org");
  EXPECT_EQ(joinAddress("bbs.example.org", "n/a"), "bbs.example.org");
  EXPECT_EQ(joinAddress("bbs.example.org:2424", "2323"), "bbs.example.org:2424");  // its own
  EXPECT_EQ(joinAddress("telnet://bbs.example.org/", "23"), "bbs.example.org");
  EXPECT_EQ(joinAddress("2001:db8::1", "2300"), "[2001:db8::1]:2300");
  EXPECT_EQ(joinAddress("", "2323"), "");
  EXPECT_EQ(addressWithPort("ssh.example.org", "22"), "ssh.example.org:22");
  EXPECT_EQ(addressWithPort("ssh.example.org", "23"), "ssh.example.org:23");
}

TEST(DuplicateRule, AddressesMatchAfterNormalising) {
  const char* same[] = {"bbs.example.org",    "BBS.Example.ORG",
                        " bbs.example.org ",  "telnet://bbs.example.org",
                        "bbs.example.org:23", "telnet://bbs.example.org:23/"};
  for (const char* address : same) EXPECT_EQ(addressKey(address), "bbs.example.org") << address;
  EXPECT_NE(addressKey("bbs.example.org:2323"), addressKey("bbs.example.org"));
  EXPECT_EQ(addressKey("[2001:db8::1]:23"), addressKey("2001:db8::1"));
  EXPECT_EQ(addressKey("2001:db8::23"), "2001:db8::23");  // the end of an address, not a port
  EXPECT_EQ(addressKey("   "), "");
}

TEST(DuplicateRule, NamesMatchInAnyCaseWithoutTheAndBbs) {
  const char* same[] = {"Copper Lantern", "The Copper Lantern", "copper lantern BBS",
                        "THE COPPER LANTERN bbs", "  The Copper Lantern  "};
  for (const char* name : same) EXPECT_EQ(nameKey(name), "copper lantern") << name;
  EXPECT_NE(nameKey("Copper Lanterns"), nameKey("Copper Lantern"));
  EXPECT_NE(nameKey("Thermal Copper Lantern"), nameKey("Copper Lantern"));  // "The" a word
  EXPECT_EQ(nameKey("BBS"), "bbs");
}

TEST(DuplicateRule, IndexFindsTheFirstBoardByAddressThenByName) {
  DuplicateIndex index;
  index.add(board({"Alpha", "", "alpha.example", "", "", "", "", "", "", ""}), 1);
  index.add(board({"Beta BBS", "", "", "", "", "", "", "", "", ""}), 2);
  index.add(board({"The Alpha", "", "other.example", "", "", "", "", "", "", ""}), 3);

  auto byAddress = index.find(board({"Gamma", "", "ALPHA.example:23"}));
  ASSERT_TRUE(byAddress);
  EXPECT_EQ(byAddress->number, 1);
  EXPECT_EQ(byAddress->by, SameBy::Address);

  auto byName = index.find(board({"beta", "", "new.example"}));
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->number, 2);
  EXPECT_EQ(byName->by, SameBy::Name);

  auto first = index.find(board({"alpha bbs"}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, 1);  // board 3 has the same name key; the first keeps it

  EXPECT_FALSE(index.find(board({"Delta", "", "delta.example"})));
  EXPECT_FALSE(index.find(board({"", "", ""})));  // empty keys match nothing
}

}  // namespace
}  // namespace razized
