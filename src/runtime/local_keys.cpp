// The local key table: the sequences xterm-like terminals send, and the PC key codes they stand
// for.
#include "runtime/local_keys.h"

#include "runtime/escape_sequence.h"
#include "term/keys.h"

namespace razized {

namespace {

// Recognises key sequences at the start of the input by comparing them with a fixed table;
// beginsLocalKey tells whether more bytes could complete one, matchLocalKey gives the key once its
// sequence is whole.
struct Entry {
  std::string_view bytes;
  int16_t code;
};

constexpr Entry TABLE[] = {
    {"\x1bOA", KEY_UP},    {"\x1bOB", KEY_DOWN},  {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
    {"\x1b[1~", KEY_HOME}, {"\x1b[7~", KEY_HOME}, {"\x1bOH", KEY_HOME},  {"\x1b[4~", KEY_END},
    {"\x1b[8~", KEY_END},  {"\x1b[F", KEY_END},   {"\x1bOF", KEY_END},   {"\x1bOP", KEY_F1},
    {"\x1b[11~", KEY_F1},
};

// Checked while compiling: ESC [ 1 1 ~ has 5 bytes, just the limit, so a longer entry stops the
// build unless LOCAL_KEY_LONGEST grows.
constexpr bool allFit() {
  for (const Entry& entry : TABLE) {
    if (entry.bytes.size() > LOCAL_KEY_LONGEST) return false;
  }
  return true;
}
static_assert(allFit(), "LOCAL_KEY_LONGEST covers every sequence");

}  // namespace

std::optional<LocalKey> matchLocalKey(std::string_view input) {
  EscapeSequence sequence = readEscapeSequence(input);
  if (sequence.kind != EscapeSequence::Kind::Complete) return std::nullopt;
  std::string_view bytes = input.substr(0, sequence.length);
  for (const Entry& entry : TABLE) {
    if (bytes == entry.bytes) return LocalKey{entry.bytes.size(), entry.code};
  }
  return std::nullopt;
}

bool beginsLocalKey(std::string_view input) {
  for (const Entry& entry : TABLE) {
    // Strictly shorter, so a whole sequence does not count as begun; empty input does.
    if (input.size() < entry.bytes.size() && entry.bytes.starts_with(input)) return true;
  }
  return false;
}

}  // namespace razized
