// The input-field line editor: printable CP437 kept and echoed, editing keys, sequences dropped.
#include "runtime/field_editor.h"

#include "runtime/escape_sequence.h"

namespace razized {
namespace {

const char* const ERASE = "\b \b";
const char* const BELL = "\x07";

bool storable(int cp437) {
  return (cp437 >= 0x20 && cp437 <= 0x7E) || (cp437 >= 0x80 && cp437 <= 0xFE);
}

}  // namespace

FieldEditor::FieldEditor(int maxLength, bool utf8Input)
    : maxLength_(maxLength < 0 ? 0 : maxLength), utf8Input_(utf8Input) {}

void FieldEditor::addChar(uint8_t cp437, Step& step) {
  if (static_cast<int>(text_.size()) >= maxLength_) {
    step.echo += BELL;
    return;
  }
  text_ += static_cast<char>(cp437);
  step.echo += static_cast<char>(cp437);
}

FieldEditor::Step FieldEditor::feed(uint8_t byte) {
  Step step;
  if (done_) {
    step.done = true;
    return step;
  }

  // Escape sequences from cursor and function keys are swallowed whole, and so is ESC with one
  // more byte (Alt and a key). A control byte cuts a sequence short and counts as itself, so
  // Enter after a stray ESC still ends the field; so does a byte that cuts a CSI short.
  if (escape_.empty() && byte != static_cast<uint8_t>(ESC)) return feedText(byte);
  if (escape_.empty()) utf8_.reset();
  escape_ += static_cast<char>(byte);
  EscapeSequence sequence = readEscapeSequence(escape_);
  if (sequence.kind == EscapeSequence::Kind::Incomplete) {
    if (sequence.type == EscapeSequence::Type::Csi) escape_.resize(2);
    return step;
  }
  bool swallowed =
      sequence.kind == EscapeSequence::Kind::Complete && sequence.length == escape_.size();
  escape_.clear();
  if (swallowed) return step;
  // A lone ESC is dropped, a sequence cut short too; the byte after either is read afresh.
  return feed(byte);
}

FieldEditor::Step FieldEditor::feedText(uint8_t byte) {
  Step step;
  if (byte < 0x20 || byte == 0x7F) {
    utf8_.reset();
    if (byte == '\r' || byte == '\n') {
      done_ = true;
      step.done = true;
    } else if ((byte == 0x08 || byte == 0x7F) && !text_.empty()) {
      text_.pop_back();
      step.echo = ERASE;
    }
    return step;  // every other control byte is dropped
  }

  if (!utf8Input_) {
    if (storable(byte)) addChar(byte, step);
    return step;  // 0xFF: not a character a field can hold
  }
  char32_t ch = utf8_.feed(byte);
  if (ch == 0) return step;  // a UTF-8 sequence still open
  int cp437 = unicodeToCp437(ch);
  if (cp437 >= 0 && storable(cp437)) {
    addChar(static_cast<uint8_t>(cp437), step);
  } else {
    step.echo = BELL;  // a character CP437 cannot show
  }
  return step;
}

}  // namespace razized
