// Fuzzes the input-field editor: any caller bytes, CP437 or UTF-8, any field length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "runtime/field_editor.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

// What a field may hold: printable CP437, never a control byte, DEL or 0xFF.
void checkText(const std::string& text, int maxLength) {
  CHECK(static_cast<int>(text.size()) <= maxLength);
  for (unsigned char c : text) CHECK(c >= 0x20 && c != 0x7F && c != 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool utf8 = (data[0] & 0x80) != 0;
  // Lengths the door uses (up to 40) and a few beyond, 0 included.
  const int maxLength = data[0] & 0x3F;

  FieldEditor editor(maxLength, utf8);
  bool done = false;
  for (size_t i = 1; i < size; ++i) {
    const std::string before = editor.text();
    FieldEditor::Step step = editor.feed(data[i]);
    checkText(editor.text(), maxLength);
    // Echo is bounded: a character, an erase or a bell, never a flood.
    CHECK(step.echo.size() <= 3);
    if (done) {
      // A finished field takes no more input.
      CHECK(step.done);
      CHECK(editor.text() == before);
      CHECK(step.echo.empty());
    }
    // The text changes by one character at a time, at its end.
    if (editor.text().size() > before.size()) {
      CHECK(editor.text().size() == before.size() + 1);
      CHECK(editor.text().compare(0, before.size(), before) == 0);
      CHECK(step.echo == editor.text().substr(before.size()));
    } else if (editor.text().size() < before.size()) {
      CHECK(editor.text().size() + 1 == before.size());
      CHECK(before.compare(0, editor.text().size(), editor.text()) == 0);
    } else {
      CHECK(editor.text() == before);
    }
    done = done || step.done;
  }
  return 0;
}
