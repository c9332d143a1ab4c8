// Reading one escape sequence from the front of a terminal's bytes.
#include "runtime/escape_sequence.h"

namespace razized {

namespace {

bool isControl(unsigned char byte) {
  return byte < 0x20;
}

EscapeSequence complete(EscapeSequence::Type type, size_t length, char final) {
  EscapeSequence sequence;
  sequence.kind = EscapeSequence::Kind::Complete;
  sequence.type = type;
  sequence.length = length;
  sequence.final = final;
  return sequence;
}

EscapeSequence incomplete(EscapeSequence::Type type) {
  EscapeSequence sequence;
  sequence.kind = EscapeSequence::Kind::Incomplete;
  sequence.type = type;
  return sequence;
}

EscapeSequence readCsi(std::string_view bytes) {
  size_t end = 2;
  while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
         static_cast<unsigned char>(bytes[end]) <= 0x3F) {
    ++end;
  }
  if (end == bytes.size()) return incomplete(EscapeSequence::Type::Csi);
  auto byte = static_cast<unsigned char>(bytes[end]);
  bool final = byte >= 0x40 && byte <= 0x7E;
  EscapeSequence sequence =
      complete(EscapeSequence::Type::Csi, final ? end + 1 : end, final ? bytes[end] : 0);
  sequence.parameters = bytes.substr(2, end - 2);
  return sequence;
}

}  // namespace

EscapeSequence readEscapeSequence(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != ESC) return {};
  if (bytes.size() == 1) return incomplete(EscapeSequence::Type::Pair);
  auto second = static_cast<unsigned char>(bytes[1]);
  if (isControl(second)) return {};
  if (second == '[') return readCsi(bytes);
  if (second == 'O') {
    if (bytes.size() == 2) return incomplete(EscapeSequence::Type::Ss3);
    if (isControl(static_cast<unsigned char>(bytes[2]))) {
      return complete(EscapeSequence::Type::Ss3, 2, 0);
    }
    return complete(EscapeSequence::Type::Ss3, 3, bytes[2]);
  }
  return complete(EscapeSequence::Type::Pair, 2, bytes[1]);
}

}  // namespace razized
