// The line editor behind an input field: caller bytes in, echo out, the typed text kept.
#pragma once

#include <cstdint>
#include <string>

#include "charset/charset.h"

namespace razized {

class FieldEditor {
 public:
  FieldEditor(int maxLength, bool utf8Input);  // a plain field that starts empty

  // echo: CP437 bytes to send to the caller (the host translates to UTF-8 for UTF-8 callers).
  struct Step {
    std::string echo;
    bool done = false;
  };
  Step feed(uint8_t byte);
  const std::string& text() const { return text_; }  // CP437 bytes typed so far

 private:
  void addChar(uint8_t cp437, Step& step);
  // The byte outside any escape sequence.
  Step feedText(uint8_t byte);

  int maxLength_;
  bool utf8Input_;
  std::string text_;
  // The escape sequence begun and not yet ended (of a CSI, only its ESC [: the parameters
  // matter to no field, and a caller who sends them without end must not grow this).
  std::string escape_;
  bool done_ = false;
  Utf8Decoder utf8_;
};

}  // namespace razized
