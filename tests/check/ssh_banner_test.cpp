// The SSH identification line among a board's first bytes, fed in pieces as a socket gives them.
#include "check/ssh_banner.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

// Feeds SshBanner the same bytes twice, once in one piece and once a byte at a time, and expects
// both readers to end in the same state. Each case gives the bytes and what found(), givenUp() and
// firstLine() must then say.
struct BannerCase {
  const char* name;
  std::string bytes;
  bool found;
  bool givenUp;
  const char* firstLine;
};

// GoogleTest finds this by its name and prints a failing case by it instead of dumping the raw
// bytes.
void PrintTo(const BannerCase& c, std::ostream* os) {
  *os << c.name;
}

class SshBannerCases : public ::testing::TestWithParam<BannerCase> {};

TEST_P(SshBannerCases, AreReadByteByByteAsAtOnce) {
  const BannerCase& c = GetParam();
  SshBanner whole;
  whole.feed(c.bytes);
  SshBanner pieces;
  for (char byte : c.bytes) pieces.feed(std::string(1, byte));
  for (const SshBanner* banner : {&whole, &pieces}) {
    EXPECT_EQ(banner->found(), c.found);
    EXPECT_EQ(banner->givenUp(), c.givenUp);
    EXPECT_EQ(banner->firstLine(), c.firstLine);
  }
}

// An identification line counts as found only once its line end has come, and only at the start of
// a line. EndlessText has no line end within the search limit, so the reader gives up.
INSTANTIATE_TEST_SUITE_P(
    Lines, SshBannerCases,
    ::testing::Values(
        BannerCase{"Banner", "SSH-2.0-OpenSSH_9.2p1 Debian\r\n", true, false,
                   "SSH-2.0-OpenSSH_9.2p1 Debian"},
        BannerCase{"LinesBefore", "Hello\r\nwelcome\r\nSSH-2.0-x\r\n\x00\x01", true, false,
                   "SSH-2.0-x"},
        BannerCase{"NotYetEnded", "SSH-2.0-x", false, false, "SSH-2.0-x"},
        BannerCase{"Text", "\x1b[1mWelcome to a BBS\x1b[0m\r\n", false, false, "Welcome to a BBS"},
        BannerCase{"SshInsideALine", "Try SSH-2.0 here\r\n", false, false, "Try SSH-2.0 here"},
        BannerCase{
            "EndlessText", std::string(SSH_BANNER_SEARCH_BYTES, 'x'), false, true,
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        BannerCase{"Nothing", "", false, false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized
