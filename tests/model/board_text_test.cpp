// Text between the CP437 of the list file and the UTF-8 of the formats: what passes, what
// becomes '?', and that control bytes pass in neither direction.
#include "model/board_text.h"

#include <gtest/gtest.h>

namespace razized {
namespace {

struct TextCase {
  const char* what;
  std::string in;
  std::string out;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.what;
}

class ImportedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ImportedText, IsStoredAsTheAddFormWould) {
  EXPECT_EQ(importText(GetParam().in), GetParam().out) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, ImportedText,
    ::testing::Values(
        TextCase{"ascii", "Dark Side BBS", "Dark Side BBS"},
        TextCase{"accented letters CP437 has", "Caf\u00e9 M\u00fcller", "Caf\x82 M\x81ller"},
        TextCase{"box drawing CP437 has", "\u2554\u2550\u2557", "\xC9\xCD\xBB"},
        TextCase{"what CP437 lacks", "Euro \u20ac, \u4e2d", "Euro ?, ?"},
        TextCase{"a byte that is not UTF-8", "bad \xFF byte", "bad ? byte"},
        TextCase{"tabs and line ends become spaces", "one\ttwo\r\nthree", "one two  three"},
        TextCase{"escape and other controls are dropped", "\x1b[2Jred\x07\x01", "[2Jred"},
        TextCase{"C1 controls are dropped", "a\u0085b\u009bc", "a bc"},
        TextCase{"no-break space is a space", "a\u00a0b", "a b"},
        TextCase{"ends trimmed", "  padded \t", "padded"},
        TextCase{"cut to the field limit", std::string(100, 'x'), std::string(80, 'x')}));

TEST(ExportedText, IsUtf8WithoutControlBytes) {
  EXPECT_EQ(exportText("Caf\x82 \xC9\xCD\xBB"), "Caf\u00e9 \u2554\u2550\u2557");
  EXPECT_EQ(exportText("a\x1b[31mb\x07\x7F\x01"), "a[31mb");
  EXPECT_EQ(exportText("\xFF"), "\u00a0");
  // Every character CP437 stores comes back as itself.
  for (int c = 0x20; c <= 0xFE; ++c) {
    if (c == 0x7F) continue;
    std::string text = std::string("<") + static_cast<char>(c) + ">";
    EXPECT_EQ(importText(exportText(text)), text) << "byte " << c;
  }
}

TEST(FileText, IsUtf8OrElseCp437) {
  EXPECT_EQ(textOfFile("\xEF\xBB\xBFname"), "name");          // a byte-order mark
  EXPECT_EQ(textOfFile("Caf\u00e9"), "Caf\u00e9");            // valid UTF-8 stays
  EXPECT_EQ(textOfFile("Caf\x82 \xB0"), "Caf\u00e9 \u2591");  // a DOS file
  EXPECT_EQ(textOfFile("a,b\r\n\x1A"), "a,b\r\n");            // and its end-of-file mark
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));                      // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));                  // a surrogate
  EXPECT_FALSE(isValidUtf8("\xE2\x82"));                      // cut off
  EXPECT_TRUE(isValidUtf8("\xF0\x9F\x93\x9E"));
}

}  // namespace
}  // namespace razized
