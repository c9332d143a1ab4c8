// A board's output read as a terminal would read it, far enough to answer a cursor-position
// request and to keep the first line of text.
#pragma once

#include <string>
#include <string_view>

namespace razized {

inline constexpr size_t FIRST_LINE_MAX_CHARACTERS = 80;
// What a terminal of 25 rows and 80 columns answers to ESC [ 6 n.
inline constexpr std::string_view CURSOR_POSITION_ANSWER = "\x1b[25;80R";

class BannerReader {
 public:
  // Data bytes from the board (telnet taken out), CP437. Answers to the board's requests are
  // appended to answers.
  void feed(std::string_view data, std::string& answers);
  // A line with text on it has ended, or has reached FIRST_LINE_MAX_CHARACTERS.
  bool haveLine() const { return done_; }
  // The first line with text on it, or the text of the line still open when none has ended:
  // read as UTF-8 when its bytes are UTF-8 (a board that sends UTF-8), else as CP437; given as
  // UTF-8, ANSI sequences and control codes removed, blanks at either end trimmed.
  std::string firstLine() const;

 private:
  enum class State { Text, Escape, EscapeIntermediate, Csi, String, StringEscape };
  void text(unsigned char byte);
  void escape(unsigned char byte);
  void csi(unsigned char byte, std::string& answers);
  void csiFinal(unsigned char final, std::string& answers);
  void append(char32_t ch, char byte);
  void endLine();

  State state_ = State::Text;
  std::string params_;
  bool intermediates_ = false;
  std::u32string line_;  // as CP437
  std::string bytes_;    // the same characters as the bytes that came, for a UTF-8 line
  bool done_ = false;
};

}  // namespace razized
