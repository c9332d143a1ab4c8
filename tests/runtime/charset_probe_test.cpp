// The charset probe: parsing cursor reports, and the probe run through a real terminal emulator.
#include "runtime/charset_probe.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "charset/charset.h"

namespace razized {
namespace {

// Turns terminal answers to the charset probe into a charset, first from hand-written replies and
// then end to end. The table cases give charsetFromReply a reply directly: column 1 means UTF-8,
// another column CP437, and a reply without a complete report gives no decision. The later tests
// feed charsetProbe() into a libvterm terminal whose output callback collects the answer, and hand
// that answer to the same parser. They also read the screen back, because the probe must leave no
// glyphs behind.
struct ReplyCase {
  const char* what;
  std::string reply;
  std::optional<Charset> expected;
  // GoogleTest finds this by argument-dependent lookup and prints the description instead of a
  // byte dump of the struct.
  friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.what; }
};

class CharsetFromReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CharsetFromReplyTest, Decides) {
  const ReplyCase& c = GetParam();
  EXPECT_EQ(charsetFromReply(c.reply), c.expected) << c.what;
}

// Column digits without the final R stay undecided because "1" could still grow into "10", which
// decides the other way. The NUL row gives its length explicitly, or the string would end at the
// NUL and lose the report behind it.
INSTANTIATE_TEST_SUITE_P(
    Replies, CharsetFromReplyTest,
    ::testing::Values(
        ReplyCase{"column 1: zero width", "\x1b[1;1R", Charset::Utf8},
        ReplyCase{"column 1 on a lower row", "\x1b[24;1R", Charset::Utf8},
        ReplyCase{"column 4: three glyphs", "\x1b[1;4R", Charset::Cp437},
        ReplyCase{"column 2: an 8-bit terminal that ate C1 bytes", "\x1b[7;2R", Charset::Cp437},
        ReplyCase{"column 10 is not column 1", "\x1b[1;10R", Charset::Cp437},
        ReplyCase{"nothing yet", "", std::nullopt}, ReplyCase{"ESC only", "\x1b", std::nullopt},
        ReplyCase{"CSI only", "\x1b[", std::nullopt},
        ReplyCase{"row digits", "\x1b[12", std::nullopt},
        ReplyCase{"row and separator", "\x1b[12;", std::nullopt},
        ReplyCase{"column digits, no final", "\x1b[12;1", std::nullopt},
        ReplyCase{"typed bytes around it", "ab\x1b[3;1Rcd", Charset::Utf8},
        ReplyCase{"a cursor key before it", "\x1b[A\x1b[2;4R", Charset::Cp437},
        ReplyCase{"an SS3 key before it", "\x1bOA\x1b[9;1R", Charset::Utf8},
        ReplyCase{"a modified key is not a report", "\x1b[1;5A", std::nullopt},
        ReplyCase{"ESC ESC then the report", "\x1b\x1b[1;1R", Charset::Utf8},
        ReplyCase{"empty parameters default to 1", "\x1b[;R", Charset::Utf8},
        ReplyCase{"a foreign byte inside is no report", "\x1b[1;1xR", std::nullopt},
        ReplyCase{"absurd position is no report", "\x1b[1;99999999999999R", std::nullopt},
        ReplyCase{"telnet-style noise and NUL", std::string("\xff\xfb\x01\0\x1b[5;4R", 11),
                  Charset::Cp437}));

TEST(FindCursorReport, GivesTheReportsBoundsSoTheRestCanBeKept) {
  std::string reply = "x\x1b[A\x1b[12;34Ry";
  std::optional<CursorReport> report = findCursorReport(reply);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->row, 12);
  EXPECT_EQ(report->col, 34);
  // The bounds are half-open: four bytes stand before the report, so begin is 4, and its eight
  // bytes put end at 12, one past the R.
  EXPECT_EQ(reply.substr(report->begin, report->end - report->begin), "\x1b[12;34R");
  EXPECT_EQ(reply.substr(0, report->begin) + reply.substr(report->end), "x\x1b[Ay");
}

// A libvterm terminal that answers the probe as a real one would: its reply is collected.
class Terminal {
 public:
  explicit Terminal(bool utf8 = true) : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    // The lambda captures nothing so that it converts to the C callback libvterm takes; the object
    // comes back through the user pointer.
    vterm_output_set_callback(
        vt_,
        [](const char* s, size_t len, void* user) {
          static_cast<Terminal*>(user)->reply_.append(s, len);
        },
        this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  // This frees the screen too, since it belongs to the VTerm.
  ~Terminal() { vterm_free(vt_); }
  // A copy would free vt_ a second time, and the callback would still append to the original
  // object.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  const std::string& reply() const { return reply_; }
  // Counted from 1 as in a cursor report, while libvterm counts from 0.
  int cursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
  }
  // Takes a row counted from 1. Untouched cells read as spaces and trailing spaces are cut, so a
  // blank row gives "".
  std::string rowText(int row) const {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
      char32_t ch = cell.chars[0] ? cell.chars[0] : U' ';
      appendUtf8(text, ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  std::string reply_;
};

TEST(CharsetProbe, AUtf8TerminalAnswersColumnOne) {
  Terminal terminal;
  terminal.feed("Connected.\r\n");
  terminal.feed(charsetProbe());
  EXPECT_EQ(charsetFromReply(terminal.reply()), Charset::Utf8) << terminal.reply();
  EXPECT_EQ(terminal.rowText(1), "Connected.");
  EXPECT_EQ(terminal.rowText(2), "");
  EXPECT_EQ(terminal.cursorCol(), 1);
}

TEST(CharsetProbe, ACp437TerminalAnswersColumnFourAndIsCleanedUp) {
  // A CP437 terminal shows one glyph per byte: simulate it by mapping each byte to its glyph.
  Terminal terminal;
  terminal.feed("Connected.\r\n");
  std::string probe = charsetProbe();
  // The probe's escape sequences must come through this mapping unchanged, or the terminal would
  // send no report.
  terminal.feed(cp437ToUtf8(probe));
  std::optional<CursorReport> report = findCursorReport(terminal.reply());
  ASSERT_TRUE(report) << terminal.reply();
  EXPECT_EQ(report->row, 2);
  // Three glyphs printed from column 1 leave the cursor in column 4.
  EXPECT_EQ(report->col, 4);
  EXPECT_EQ(charsetFromReply(terminal.reply()), Charset::Cp437);
  EXPECT_EQ(terminal.rowText(1), "Connected.");
  EXPECT_EQ(terminal.rowText(2), "") << "the stray glyphs stay on the screen";
  EXPECT_EQ(terminal.cursorCol(), 1);
}

TEST(CharsetProbe, AnEightBitTerminalIsNotTakenForUtf8) {
  // A terminal that is not in UTF-8 mode and reads bytes 0x80 to 0x9F as C1 controls.
  Terminal terminal(false);
  terminal.feed(charsetProbe());
  EXPECT_EQ(charsetFromReply(terminal.reply()), Charset::Cp437) << terminal.reply();
  // Nothing was fed before the probe, so it ran on row 1.
  EXPECT_EQ(terminal.rowText(1), "");
}

}  // namespace
}  // namespace razized
