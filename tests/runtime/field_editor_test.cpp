// The input-field editor: what a caller's bytes leave in the field and what is echoed back.
#include "runtime/field_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "bytes.h"

namespace razized {
namespace {

struct Typed {
  std::string echo;  // all echoes, in order
  int doneAt = -1;   // index of the byte that ended the field, -1 when none did
};

Typed type(FieldEditor& editor, std::string_view bytes) {
  Typed out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    FieldEditor::Step step = editor.feed(static_cast<uint8_t>(bytes[i]));
    out.echo += step.echo;
    if (step.done && out.doneAt < 0) out.doneAt = static_cast<int>(i);
  }
  return out;
}

struct EditCase {
  const char* what;
  int maxLength;
  bool utf8;
  std::string input;
  std::string text;  // CP437
  std::string echo;  // CP437
  int doneAt;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.what << ": [" << hexBytes(c.input) << "]";
}

class FieldEditorCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(FieldEditorCases, TextEchoAndEnd) {
  const EditCase& c = GetParam();
  FieldEditor editor(c.maxLength, c.utf8);
  Typed typed = type(editor, c.input);
  EXPECT_EQ(editor.text(), c.text);
  EXPECT_EQ(typed.echo, c.echo);
  EXPECT_EQ(typed.doneAt, c.doneAt);
}

const std::vector<EditCase> EDIT_CASES = {
    // Typing and ending.
    {"plain text then CR", 25, false, "Dark Side\r", "Dark Side", "Dark Side", 9},
    {"LF ends too", 25, false, "abc\n", "abc", "abc", 3},
    {"empty field", 25, false, "\r", "", "", 0},
    {"no end yet", 25, false, "abc", "abc", "abc", -1},
    {"bytes after Enter are ignored", 25, false, "ab\rcd\b", "ab", "ab", 2},
    {"percent and backslash are text", 10, false, "%s\\%n\r", "%s\\%n", "%s\\%n", 5},
    // Editing.
    {"backspace erases", 25, false, "abc\b\bx\r", "ax", "abc\b \b\b \bx", 6},
    {"delete erases", 25, false, "ab\x7F\r", "a", "ab\b \b", 3},
    {"backspace on empty echoes nothing", 25, false,
     "\b\x7F"
     "a\r",
     "a", "a", 3},
    {"erase all then retype", 3, false, "abc\b\b\bxyz\r", "xyz", "abc\b \b\b \b\b \bxyz", 9},
    // Length limit.
    {"full field rings", 2, false, "12345\r", "12", "12\x07\x07\x07", 5},
    {"erase makes room", 2, false, "123\bx4\r", "1x", "12\x07\b \bx\x07", 6},
    {"zero length takes nothing", 0, false, "a\r", "", "\x07", 1},
    {"negative length takes nothing", -3, false, "a\r", "", "\x07", 1},
    // Control bytes.
    {"other controls dropped", 25, false, std::string("a\tb\x01\x06\x07\0c\r", 9), "abc", "abc", 8},
    // Escape sequences never reach the field.
    {"cursor keys", 25, false, "a\x1B[A\x1B[Db\r", "ab", "ab", 8},
    {"CSI with parameters", 25, false, "a\x1B[1;5C\x1B[15~b\r", "ab", "ab", 13},
    {"SS3 keys", 25, false, "a\x1BOPb\r", "ab", "ab", 5},
    {"ESC and one byte", 25, false, "a\x1Bxb\r", "ab", "ab", 4},
    {"ESC ESC [ A", 25, false, "a\x1B\x1B[Ab\r", "ab", "ab", 6},
    {"Enter after a lone ESC", 25, false, "ab\x1B\r", "ab", "ab", 3},
    {"Enter inside a CSI", 25, false, "ab\x1B[1\r", "ab", "ab", 5},
    {"backspace inside a CSI", 25, false, "ab\x1B[\b\r", "a", "ab\b \b", 5},
    {"CSI cut by a high byte", 25, false, "a\x1B[\x82\r", "a\x82", "a\x82", 4},
    // CP437 callers: bytes 0x80-0xFE are characters.
    {"CP437 high bytes", 25, false, "\x82t\x82\xDB\xFE\r", "\x82t\x82\xDB\xFE", "\x82t\x82\xDB\xFE",
     5},
    {"0xFF is not stored", 25, false,
     "a\xFF"
     "b\r",
     "ab", "ab", 3},
    // UTF-8 callers: characters CP437 has are stored as CP437.
    {"UTF-8 e acute", 25, true, "caf\xC3\xA9\r", "caf\x82", "caf\x82", 5},
    {"UTF-8 box and block", 25, true, "\xE2\x95\x94\xE2\x96\x88\r", "\xC9\xDB", "\xC9\xDB", 6},
    {"UTF-8 without CP437 form rings", 25, true,
     "a\xE2\x82\xAC"
     "b\r",
     "ab",
     "a\x07"
     "b",
     5},
    {"UTF-8 emoji rings", 25, true, "\xF0\x9F\x98\x80\r", "", "\x07", 4},
    {"UTF-8 smiley maps below 0x20", 25, true, "\xE2\x98\xBA\r", "", "\x07", 3},
    {"UTF-8 house maps to 0x7F", 25, true, "\xE2\x8C\x82\r", "", "\x07", 3},
    {"UTF-8 no-break space maps to 0xFF", 25, true, "\xC2\xA0\r", "", "\x07", 2},
    {"UTF-8 lone continuation byte", 25, true,
     "a\x80"
     "b\r",
     "ab",
     "a\x07"
     "b",
     3},
    {"UTF-8 broken by ASCII", 25, true,
     "\xC3"
     "a\r",
     "a", "a", 2},
    {"UTF-8 broken by Enter", 25, true, "\xE2\x95\r", "", "", 2},
    {"UTF-8 full field", 1, true, "\xC3\xA9\xC3\xA9\r", "\x82", "\x82\x07", 4},
    {"UTF-8 backspace erases a whole character", 25, true, "\xC3\xA9\x7F\r", "", "\x82\b \b", 3},
    {"UTF-8 escape sequence dropped", 25, true, "\x1B[B\xC3\xA9\r", "\x82", "\x82", 5},
};

INSTANTIATE_TEST_SUITE_P(Typing, FieldEditorCases, ::testing::ValuesIn(EDIT_CASES),
                         [](const ::testing::TestParamInfo<EditCase>& param) {
                           return testNameOf(param.param.what);
                         });

// Whatever a caller sends, the field keeps only printable CP437 within its limit.
TEST(FieldEditor, EveryByteSequenceKeepsTheFieldClean) {
  for (bool utf8 : {false, true}) {
    FieldEditor editor(12, utf8);
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 1103515245 + 12345;
      uint8_t byte = static_cast<uint8_t>(seed >> 16);
      if (byte == '\r' || byte == '\n') continue;
      FieldEditor::Step step = editor.feed(byte);
      ASSERT_FALSE(step.done);
      ASSERT_LE(editor.text().size(), 12u);
    }
    for (unsigned char c : editor.text()) {
      EXPECT_TRUE((c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE)) << int(c);
    }
  }
}

}  // namespace
}  // namespace razized
