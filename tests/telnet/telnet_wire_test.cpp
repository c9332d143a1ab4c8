// The guard in front of libtelnet on byte vectors: what reaches the parser, and where it stops.
#include "telnet/telnet_wire.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

using namespace telnet_bytes;

struct WireCase {
  const char* name;
  MarkerPolicy policy;
  size_t limit;
  std::string wire;
  std::string parsed;  // what libtelnet gets
  size_t taken;        // bytes taken before a stop
  WireStop stop;
  size_t dropped;  // markers taken out
};

void PrintTo(const WireCase& c, std::ostream* os) {
  *os << c.name << ": [" << hexBytes(c.wire) << "]";
}

class Guard : public ::testing::TestWithParam<WireCase> {};

// Whole or a byte at a time, the parser gets the same bytes and the guard stops at the same one.
TEST_P(Guard, PassesWhatTheParserMayRead) {
  const WireCase& c = GetParam();
  for (bool pieces : {false, true}) {
    TelnetWire wire(c.policy, c.limit);
    std::string parsed;
    size_t taken = 0;
    if (pieces) {
      for (char b : c.wire) taken += wire.screen(std::string(1, b), parsed);
    } else {
      taken = wire.screen(c.wire, parsed);
    }
    EXPECT_EQ(hexBytes(parsed), hexBytes(c.parsed)) << (pieces ? "byte by byte" : "whole");
    EXPECT_EQ(taken, c.taken) << (pieces ? "byte by byte" : "whole");
    EXPECT_EQ(wire.stopped(), c.stop);
    EXPECT_EQ(wire.takeDroppedMarkers(), c.dropped);
  }
}

const std::string MARKER = bytes({IAC, SB, COMPRESS2, IAC, SE});

INSTANTIATE_TEST_SUITE_P(
    Wire, Guard,
    ::testing::Values(
        WireCase{"commands_pass", MarkerPolicy::Stop, 0, bytes({'a', IAC, WILL, NAWS, IAC, IAC}),
                 bytes({'a', IAC, WILL, NAWS, IAC, IAC}), 6, WireStop::None, 0},
        WireCase{"marker_dropped", MarkerPolicy::Drop, 0, "x" + MARKER + "y", "xy", 7,
                 WireStop::None, 1},
        WireCase{"marker_stops_at_its_option_byte", MarkerPolicy::Stop, 0, "x" + MARKER + "y", "x",
                 3, WireStop::CompressionMarker, 0},
        // IAC SB inside an open subnegotiation ends it: the guard ends it for libtelnet before
        // it drops the marker.
        WireCase{"marker_inside_a_subnegotiation", MarkerPolicy::Drop, 0,
                 bytes({IAC, SB, TTYPE, 'a', IAC, SB, COMPRESS2, IAC, SE, 'z'}),
                 bytes({IAC, SB, TTYPE, 'a', IAC, SE, 'z'}), 10, WireStop::None, 1},
        WireCase{"escaped_ff_then_marker_bytes_are_data", MarkerPolicy::Stop, 0,
                 bytes({IAC, IAC, SB, COMPRESS2}), bytes({IAC, IAC, SB, COMPRESS2}), 4,
                 WireStop::None, 0},
        WireCase{"subnegotiation_within_limit", MarkerPolicy::Stop, 4,
                 bytes({IAC, SB, NAWS, 0, 80, IAC, IAC, IAC, SE}),
                 bytes({IAC, SB, NAWS, 0, 80, IAC, IAC, IAC, SE}), 9, WireStop::None, 0},
        WireCase{"subnegotiation_over_limit", MarkerPolicy::Stop, 4,
                 bytes({IAC, SB, NAWS, 0, 80, 0, 25, 1, IAC, SE}),
                 bytes({IAC, SB, NAWS, 0, 80, 0, 25}), 7, WireStop::OverlongSubnegotiation, 0},
        WireCase{"command_after_a_dropped_marker", MarkerPolicy::Drop, 0,
                 bytes({IAC, SB, COMPRESS2, 'j', IAC, WILL, NAWS}), bytes({IAC, WILL, NAWS}), 7,
                 WireStop::None, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Guard, RefusesEveryByteOnceStopped) {
  TelnetWire wire(MarkerPolicy::Stop);
  std::string parsed;
  wire.screen(MARKER, parsed);
  EXPECT_EQ(wire.screen("more", parsed), 0u);
  EXPECT_EQ(parsed, "");
  EXPECT_EQ(wireStopText(wire.stopped(), 0), "began compressing its output unasked");
}

}  // namespace
}  // namespace razized
