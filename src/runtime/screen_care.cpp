// Black backgrounds for the door's colour resets, the cursor hidden while the door draws, the
// terminal put back at the end.
#include "runtime/screen_care.h"

#include <cstdint>
#include <vector>

namespace razized {

namespace {

constexpr char ESC = '\x1b';
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view DEFAULT_COLOURS = "\x1b[0m";
constexpr std::string_view HOME_ON_A_CLEAR_SCREEN = "\x1b[2J\x1b[H";
constexpr std::string_view FRESH_LINE = "\r\n";
// A sequence longer than this is no colour of the door's: it goes out as it is.
constexpr size_t LONGEST_SEQUENCE = 32;

// SGR parameters that take more after them: 38 and 48 with 5;N or 2;R;G;B.
size_t extendedColourLength(const std::vector<int>& values, size_t at) {
  if (at + 1 >= values.size()) return 0;
  if (values[at + 1] == 5) return 2;
  if (values[at + 1] == 2) return 4;
  return 0;
}

bool setsBackground(int value) {
  return (value >= 40 && value <= 47) || (value >= 100 && value <= 107);
}

// The parameters of one SGR (between "ESC [" and "m"), rewritten so that a reset keeps black.
// Parameters other than digits and ';' (sub-parameters, private markers) are left alone.
std::string blackAfterReset(std::string_view params) {
  std::vector<int> values;
  int value = 0;
  for (char c : params) {
    if (c == ';') {
      values.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 9999) return std::string(params);
    } else {
      return std::string(params);
    }
  }
  values.push_back(value);  // "" is one 0: a reset

  bool reset = false;
  bool background = false;
  bool changed = false;
  for (size_t i = 0; i < values.size(); ++i) {
    int v = values[i];
    if (v == 0) {
      reset = true;
      background = false;
    } else if (v == 49) {
      values[i] = 40;
      background = true;
      changed = true;
    } else if (setsBackground(v)) {
      background = true;
    } else if (v == 38 || v == 48) {
      background = background || v == 48;
      i += extendedColourLength(values, i);
    }
  }
  if (!(reset && !background) && !changed) return std::string(params);
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ';';
    out += std::to_string(values[i]);
  }
  if (reset && !background) out += ";40";
  return out;
}

enum class SequenceState { Open, Done, NotOurs };

// Where the sequence collected so far stands: a CSI runs to its final byte (0x40 to 0x7E);
// ESC and any other byte is a two-byte sequence.
SequenceState stateOf(const std::string& sequence) {
  if (sequence.size() < 2) return SequenceState::Open;
  if (sequence[1] != '[') return SequenceState::Done;
  if (sequence.size() == 2) return SequenceState::Open;
  auto last = static_cast<uint8_t>(sequence.back());
  if (last >= 0x40 && last <= 0x7E) return SequenceState::Done;
  if (last < 0x20 || sequence.size() > LONGEST_SEQUENCE) return SequenceState::NotOurs;
  return SequenceState::Open;
}

}  // namespace

void ScreenCare::pass(std::string_view cp437, std::string& out) {
  if (cp437.empty()) return;
  if (!drawn_) {
    drawn_ = true;
    if (!typing_) {
      out += HIDE_CURSOR;
      cursorShown_ = false;
    }
  }
  for (char c : cp437) {
    if (sequence_.empty() && c != ESC) {
      out += c;
      continue;
    }
    if (c == ESC && !sequence_.empty()) {  // a new sequence cuts the open one short
      out += sequence_;
      sequence_.clear();
    }
    sequence_ += c;
    passSequence(out);
  }
}

void ScreenCare::passSequence(std::string& out) {
  switch (stateOf(sequence_)) {
    case SequenceState::Open:
      return;
    case SequenceState::Done:
      if (sequence_.size() > 2 && sequence_.back() == 'm') {
        out += "\x1b[";
        out += blackAfterReset(std::string_view(sequence_).substr(2, sequence_.size() - 3));
        out += 'm';
      } else {
        out += sequence_;
      }
      break;
    case SequenceState::NotOurs:
      out += sequence_;
      break;
  }
  sequence_.clear();
}

void ScreenCare::setTyping(bool typing, std::string& out) {
  typing_ = typing;
  if (!drawn_ || cursorShown_ == typing) return;
  out += typing ? SHOW_CURSOR : HIDE_CURSOR;
  cursorShown_ = typing;
}

void ScreenCare::farewell(ScreenLeft left, std::string& out) {
  if (!drawn_) return;
  out += sequence_;
  sequence_.clear();
  out += DEFAULT_COLOURS;
  out += SHOW_CURSOR;
  cursorShown_ = true;
  if (left == ScreenLeft::Cleared) out += HOME_ON_A_CLEAR_SCREEN;
  if (left == ScreenLeft::Anywhere) out += FRESH_LINE;
}

}  // namespace razized
