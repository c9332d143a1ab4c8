// The banner reader: a small ECMA-48 parser that drops sequences and control codes, answers the
// cursor-position request and collects the first line of text.
#include "check/banner_reader.h"

#include <algorithm>

#include "charset/charset.h"
#include "model/board_text.h"

namespace razized {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr size_t CSI_PARAMS_MAX = 32;  // more is not a request a terminal would answer

bool isBlank(char32_t ch) {
  return ch == U' ' || ch == U'\u00A0';
}

// The count of a one-parameter sequence such as ESC [ 5 C: 1 when absent, 0 when unreadable.
size_t countParameter(const std::string& params) {
  if (params.empty()) return 1;
  if (params.size() > 3 || !std::all_of(params.begin(), params.end(), ::isdigit)) return 0;
  size_t value = std::stoul(params);
  return value == 0 ? 1 : value;
}

}  // namespace

void BannerReader::feed(std::string_view data, std::string& answers) {
  for (char c : data) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Text:
        text(byte);
        break;
      case State::Escape:
        escape(byte);
        break;
      case State::EscapeIntermediate:
        if (byte >= 0x30 && byte <= 0x7E) state_ = State::Text;
        if (byte < 0x20) state_ = byte == ESC ? State::Escape : State::Text;
        break;
      case State::Csi:
        csi(byte, answers);
        break;
      case State::String:
        if (byte == BEL) state_ = State::Text;
        if (byte == ESC) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        state_ = byte == '\\' ? State::Text : State::String;
        break;
    }
  }
}

void BannerReader::text(unsigned char byte) {
  if (byte == ESC) {
    state_ = State::Escape;
  } else if (byte == '\r' || byte == '\n') {
    endLine();
  } else if (byte == '\t') {
    append(U' ', ' ');
  } else if (byte >= 0x20 && byte != 0x7F) {
    append(cp437ToUnicode(byte), static_cast<char>(byte));
  }
}

void BannerReader::escape(unsigned char byte) {
  if (byte == '[') {
    state_ = State::Csi;
    params_.clear();
    intermediates_ = false;
  } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
    state_ = State::String;  // OSC, DCS, SOS, PM, APC: up to BEL or ESC backslash
  } else if (byte >= 0x20 && byte <= 0x2F) {
    state_ = State::EscapeIntermediate;
  } else if (byte == ESC) {
    state_ = State::Escape;
  } else {
    state_ = State::Text;  // a two-byte sequence, or a control code that cancels it
  }
}

void BannerReader::csi(unsigned char byte, std::string& answers) {
  if (byte >= 0x30 && byte <= 0x3F) {
    if (params_.size() < CSI_PARAMS_MAX) params_ += static_cast<char>(byte);
  } else if (byte >= 0x20 && byte <= 0x2F) {
    intermediates_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::Text;
    csiFinal(byte, answers);
  } else if (byte == ESC) {
    state_ = State::Escape;
  } else if (byte == CAN || byte == SUB) {
    state_ = State::Text;
  }
  // Other control codes inside a sequence are acted on by a terminal and dropped here.
}

void BannerReader::csiFinal(unsigned char final, std::string& answers) {
  if (intermediates_) return;
  if (final == 'n' && params_ == "6") {
    answers += CURSOR_POSITION_ANSWER;
  } else if (final == 'C') {
    // Cursor forward is how ANSI art spaces words apart.
    size_t count = std::min(countParameter(params_), FIRST_LINE_MAX_CHARACTERS);
    for (size_t i = 0; i < count && !done_; ++i) append(U' ', ' ');
  } else if (final == 'H' || final == 'f') {
    endLine();  // a new cursor position starts another line of the screen
  }
}

void BannerReader::append(char32_t ch, char byte) {
  if (done_) return;
  if (line_.empty() && isBlank(ch)) return;
  line_ += ch;
  bytes_ += byte;
  if (line_.size() >= FIRST_LINE_MAX_CHARACTERS) done_ = true;
}

void BannerReader::endLine() {
  if (done_) return;
  while (!line_.empty() && isBlank(line_.back())) line_.pop_back();
  if (!line_.empty()) done_ = true;
}

std::string BannerReader::firstLine() const {
  // A line cut at its length may end inside a UTF-8 character: without that part it is read.
  std::string bytes = bytes_;
  for (int drop = 0; drop < 3 && !isValidUtf8(bytes) && !bytes.empty() &&
                     (static_cast<unsigned char>(bytes.back()) & 0x80) != 0;
       ++drop) {
    bytes.pop_back();
  }
  bool utf8 = isValidUtf8(bytes) && std::any_of(bytes.begin(), bytes.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0x80) != 0;
              });
  std::u32string line = line_;
  if (utf8) {
    line.clear();
    Utf8Decoder decoder;
    for (char c : bytes) {
      char32_t ch = decoder.feed(static_cast<uint8_t>(c));
      if (ch != 0 && !(ch >= 0x80 && ch < 0xA0)) line += ch;  // C1 controls are dropped
    }
  }
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  std::string out;
  for (char32_t ch : line) appendUtf8(out, ch);
  return out;
}

}  // namespace razized
