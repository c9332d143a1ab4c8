// UTF-8 read from the front of a caller's input: a whole sequence, the start of one, or neither.
#include "charset/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "bytes.h"

namespace razized {
namespace {

using Kind = Utf8Sequence::Kind;

// One input and what readUtf8Sequence must say about its front. The zeros for length and ch in the
// rows that are not Complete are fillers and are not compared.
struct SequenceCase {
  const char* what;
  std::string bytes;
  Kind kind;
  size_t length;  // Complete only
  char32_t ch;    // Complete only
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadUtf8Sequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ReadUtf8Sequence, TellsWhatTheFrontHolds) {
  const SequenceCase& c = GetParam();
  Utf8Sequence got = readUtf8Sequence(c.bytes);
  EXPECT_EQ(got.kind, c.kind);
  if (c.kind == Kind::Complete) {
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.ch, c.ch);
  }
}

// The rows sit on both sides of each limit. C3 A9 gives 0xC0 + 0x29 = 0xE9. E0 A0 80 is 0x800,
// while E0 9F BF would be 0x7FF, which fits in two bytes and is refused as overlong. ED 9F BF is
// 0xD7FF, and one step further begin the surrogates. E0 80 is refused although a byte is missing,
// because no third byte could make it valid; E0 A0 is only incomplete. "\xc3" and "A" are separate
// literals because A would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadUtf8Sequence,
    ::testing::Values(
        SequenceCase{"two bytes", "\xc3\xa9", Kind::Complete, 2, 0xE9},
        SequenceCase{"two bytes then more", "\xc3\xa9z", Kind::Complete, 2, 0xE9},
        SequenceCase{"lowest two byte", "\xc2\x80", Kind::Complete, 2, 0x80},
        SequenceCase{"three bytes", "\xe2\x94\x80", Kind::Complete, 3, 0x2500},
        SequenceCase{"lowest three byte", "\xe0\xa0\x80", Kind::Complete, 3, 0x800},
        SequenceCase{"last before the surrogates", "\xed\x9f\xbf", Kind::Complete, 3, 0xD7FF},
        SequenceCase{"four bytes", "\xf0\x9f\x98\x80", Kind::Complete, 4, 0x1F600},
        SequenceCase{"highest", "\xf4\x8f\xbf\xbf", Kind::Complete, 4, 0x10FFFF},
        SequenceCase{"lead alone", "\xc3", Kind::Incomplete, 0, 0},
        SequenceCase{"three-byte start", "\xe2\x94", Kind::Incomplete, 0, 0},
        SequenceCase{"four-byte start", "\xf0\x9f\x98", Kind::Incomplete, 0, 0},
        SequenceCase{"E0 with a valid second", "\xe0\xa0", Kind::Incomplete, 0, 0},
        SequenceCase{"ASCII", "a", Kind::NotASequence, 0, 0},
        SequenceCase{"CP437 e-acute alone", "\x82", Kind::NotASequence, 0, 0},
        SequenceCase{"lead then ASCII",
                     "\xc3"
                     "A",
                     Kind::NotASequence, 0, 0},
        SequenceCase{"two CP437 blocks", "\xdb\xdb", Kind::NotASequence, 0, 0},
        SequenceCase{"three-byte cut by ASCII", "\xe2\x94x", Kind::NotASequence, 0, 0},
        SequenceCase{"overlong two byte", "\xc0\x80", Kind::NotASequence, 0, 0},
        SequenceCase{"overlong C1", "\xc1\xbf", Kind::NotASequence, 0, 0},
        SequenceCase{"overlong three byte", "\xe0\x9f\xbf", Kind::NotASequence, 0, 0},
        SequenceCase{"overlong three byte start", "\xe0\x80", Kind::NotASequence, 0, 0},
        SequenceCase{"surrogate", "\xed\xa0\x80", Kind::NotASequence, 0, 0},
        SequenceCase{"overlong four byte", "\xf0\x8f\xbf\xbf", Kind::NotASequence, 0, 0},
        SequenceCase{"beyond the highest", "\xf4\x90\x80\x80", Kind::NotASequence, 0, 0},
        SequenceCase{"F5 lead", "\xf5\x80\x80\x80", Kind::NotASequence, 0, 0},
        SequenceCase{"FF", "\xff", Kind::NotASequence, 0, 0}),
    [](const auto& p) { return testNameOf(p.param.what); });

// Case is ASCII's only: a CP437 or Latin-1 letter is never taken for its other case.
TEST(IgnoringCase, MatchesAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // The punctuation row pairs bytes that differ only by 0x20, as ASCII letters do: @ is 0x40 and `
  // is 0x60. Code that merely ignores that bit would call them equal, and also 0xE9 and 0xC9. The
  // rows with a NUL carry explicit lengths; the last one differs only behind the NUL, so a
  // comparison that stops there fails.
  const Case cases[] = {
      {"door32.sys", "DOOR32.SYS", true},
      {"Stdio", "STDIO", true},
      {"", "", true},
      {"COM1", "COM", false},
      {"@[`{", "`{@[", false},
      {"\xe9", "\xc9", false},
      {"\x82", "\x90", false},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), std::string("A\0C", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(startsWithIgnoreCase("COM0:SOCKET3", "com"));
  EXPECT_TRUE(startsWithIgnoreCase("Telnet://host", "telnet://"));
  // A text shorter than the prefix is no match, even though all of its letters agree.
  EXPECT_FALSE(startsWithIgnoreCase("CO", "com"));
}

}  // namespace
}  // namespace razized
