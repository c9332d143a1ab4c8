// Fuzzes a call through the gateway: what a board sends, in any chunking, and what a caller types.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "runtime/board_relay.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

size_t countOf(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 8192) return 0;
  const bool telnet = (data[0] & 1) != 0;
  const bool utf8 = (data[0] & 2) != 0;
  uint32_t seed = data[1] | 1u;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t keysLength = data[2] < rest.size() ? data[2] : rest.size();
  const std::string_view keys = rest.substr(0, keysLength);
  const std::string_view board = rest.substr(keysLength);

  // The board's bytes in one piece and in pieces of 1 to 16 bytes.
  BoardRelay whole(telnet, utf8), pieces(telnet, utf8);
  std::string wholeShown, wholeAnswers;
  bool wholeGoesOn = whole.fromBoard(board, wholeShown, wholeAnswers);
  bool erred = !whole.takeError().empty();
  std::string piecesShown, piecesAnswers;
  bool piecesGoOn = true;
  for (size_t at = 0; at < board.size() && piecesGoOn;) {
    seed = seed * 1103515245u + 12345u;
    size_t length = 1 + (seed >> 16) % 16;
    if (length > board.size() - at) length = board.size() - at;
    piecesGoOn = pieces.fromBoard(board.substr(at, length), piecesShown, piecesAnswers);
    erred = erred || !pieces.takeError().empty();
    at += length;
  }
  // Where the guard stops does not depend on the pieces; after a protocol error libtelnet
  // recovers as best it can, and a piece's end can change a byte of that.
  CHECK(wholeGoesOn == piecesGoOn);
  CHECK(whole.stopReason() == pieces.stopReason());
  if (!erred) {
    CHECK(wholeShown == piecesShown);
    CHECK(wholeAnswers == piecesAnswers);
  }
  if (!telnet) {
    // A raw board's bytes are shown as they are, and never answered.
    CHECK(wholeShown == board);
    CHECK(wholeAnswers.empty());
  } else {
    const size_t iacs = countOf(board, '\xff');
    CHECK(wholeShown.size() <= board.size());
    if (iacs == 0) CHECK(wholeShown == board);
    // Each request takes at least one IAC and gets at most a window size or a terminal type.
    CHECK(wholeAnswers.size() <= 12 * iacs);
  }

  // The caller's keys: Ctrl-] ends the call and never reaches the board.
  std::string toBoard;
  const bool goesOn = whole.fromCaller(keys, toBoard);
  CHECK(goesOn == (keys.find(CALL_END_KEY) == std::string_view::npos));
  if (!telnet) {
    CHECK(toBoard.find(CALL_END_KEY) == std::string::npos);
    CHECK(toBoard.size() <= keys.size());
  }
  return 0;
}
