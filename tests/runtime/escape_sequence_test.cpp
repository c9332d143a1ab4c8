// One escape sequence read from the front of a terminal's bytes: whole, begun, or none at all.
#include "runtime/escape_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

using Kind = EscapeSequence::Kind;
using Type = EscapeSequence::Type;

struct SequenceCase {
  std::string bytes;
  Kind kind;
  Type type;                    // Complete and Incomplete
  size_t length = 0;            // Complete
  char final = 0;               // Complete
  std::string parameters = {};  // Complete CSI
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << hexBytes(c.bytes);
}

class ReadEscapeSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ReadEscapeSequence, TellsWhatTheFrontHolds) {
  const SequenceCase& c = GetParam();
  EscapeSequence got = readEscapeSequence(c.bytes);
  EXPECT_EQ(got.kind, c.kind);
  if (c.kind == Kind::NotASequence) return;
  EXPECT_EQ(got.type, c.type);
  if (c.kind == Kind::Incomplete) return;
  EXPECT_EQ(got.length, c.length);
  EXPECT_EQ(got.final, c.final);
  EXPECT_EQ(std::string(got.parameters), c.parameters);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadEscapeSequence,
    ::testing::Values(
        // Whole sequences, whatever follows them.
        SequenceCase{"\x1b[A", Kind::Complete, Type::Csi, 3, 'A'},
        SequenceCase{"\x1b[Bq", Kind::Complete, Type::Csi, 3, 'B'},
        SequenceCase{"\x1b[11~", Kind::Complete, Type::Csi, 5, '~', "11"},
        SequenceCase{"\x1b[24;80R", Kind::Complete, Type::Csi, 8, 'R', "24;80"},
        SequenceCase{"\x1b[?1;2 q", Kind::Complete, Type::Csi, 8, 'q', "?1;2 "},
        SequenceCase{"\x1bOP", Kind::Complete, Type::Ss3, 3, 'P'},
        SequenceCase{"\x1bO\xe9", Kind::Complete, Type::Ss3, 3, '\xe9'},
        SequenceCase{"\x1bx", Kind::Complete, Type::Pair, 2, 'x'},
        SequenceCase{"\x1b\x7f", Kind::Complete, Type::Pair, 2, '\x7f'},
        SequenceCase{"\x1b\xc3\xa9", Kind::Complete, Type::Pair, 2, '\xc3'},
        // Cut short by a byte that is no part of it: that byte is not in the length.
        SequenceCase{"\x1b[1\r", Kind::Complete, Type::Csi, 3, 0, "1"},
        SequenceCase{"\x1b[12\x7f", Kind::Complete, Type::Csi, 4, 0, "12"},
        SequenceCase{"\x1b[\x1b[A", Kind::Complete, Type::Csi, 2, 0},
        SequenceCase{"\x1bO\r", Kind::Complete, Type::Ss3, 2, 0},
        // Begun: every byte belongs to it, and more must come.
        SequenceCase{"\x1b", Kind::Incomplete, Type::Pair},
        SequenceCase{"\x1b[", Kind::Incomplete, Type::Csi},
        SequenceCase{"\x1b[24;8", Kind::Incomplete, Type::Csi},
        SequenceCase{"\x1bO", Kind::Incomplete, Type::Ss3},
        // None: no ESC first, or a lone ESC before a control byte.
        SequenceCase{"", Kind::NotASequence, Type::Pair},
        SequenceCase{"A\x1b[A", Kind::NotASequence, Type::Pair},
        SequenceCase{"\x1b\x1b[A", Kind::NotASequence, Type::Pair},
        SequenceCase{"\x1b\r", Kind::NotASequence, Type::Pair},
        SequenceCase{std::string("\x1b\0", 2), Kind::NotASequence, Type::Pair}),
    [](const ::testing::TestParamInfo<SequenceCase>& p) {
      return "bytes_" + testNameOf(hexBytes(p.param.bytes)) + "_" + std::to_string(p.index);
    });

}  // namespace
}  // namespace razized
