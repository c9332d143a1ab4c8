// What the door's output leaves on any terminal: black for every colour reset, the cursor hidden
// while the door draws, and the terminal given back at the end of the visit.
#pragma once

#include <string>
#include <string_view>

namespace razized {

// How the door's last output left the screen, for the farewell.
enum class ScreenLeft {
  Cleared,      // the credits cleared it: the cursor goes to the top of a clean screen
  LineStarted,  // a notice ended its last line: the cursor is at the start of one
  Anywhere,     // cut off mid-screen (a stop, a failure): the cursor goes to a fresh line
};

// The door's screens are drawn for a black terminal: its colour reset (the foregrounds' SGR 0)
// and the screen files' own resets would leave cells on the terminal's default background, which
// on a light terminal is white. Each SGR that resets without setting a background after the
// reset gets a black one (40), and SGR 49 (default background) becomes 40; every other byte
// passes as it is. The cursor is hidden from the door's first output on, but while the caller
// types into a field. Escape sequences may be split between passes.
class ScreenCare {
 public:
  // The door's CP437 bytes, appended to out as they are to go out.
  void pass(std::string_view cp437, std::string& out);
  // The caller types into a field from now on (the cursor shown), or no longer (hidden).
  void setTyping(bool typing, std::string& out);
  // The visit is over: what puts the terminal back (default colours, the cursor shown, on a line
  // of its own). Nothing when the door never drew.
  void farewell(ScreenLeft left, std::string& out);

 private:
  void passSequence(std::string& out);

  bool drawn_ = false;  // the door has sent something: the cursor is the door's to hide
  bool typing_ = false;
  bool cursorShown_ = true;  // as the terminal has it
  std::string sequence_;     // an escape sequence begun and not yet ended
};

}  // namespace razized
