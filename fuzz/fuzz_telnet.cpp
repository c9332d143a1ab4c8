// Fuzzes the telnet input path: any peer bytes, in any chunking, through the telnet codec.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "runtime/telnet_codec.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

constexpr char IAC = '\xFF';

size_t countOf(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

std::string escaped(std::string_view data) {
  std::string out;
  for (char c : data) {
    out += c;
    if (c == IAC) out += IAC;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const bool negotiate = (data[0] & 1) != 0;
  uint32_t chunkSeed = data[1] | 1u;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  // The same bytes in one piece and in pieces of 1 to 16 bytes must give the same result.
  TelnetCodec whole, pieces;
  std::string wholeOut, piecesOut;
  if (negotiate) {
    whole.negotiateCharacterMode();
    pieces.negotiateCharacterMode();
    wholeOut = whole.takeOutgoing();
    piecesOut = pieces.takeOutgoing();
    CHECK(wholeOut == piecesOut);
  }

  std::string wholeData;
  whole.receive(input, wholeData);
  wholeOut += whole.takeOutgoing();
  const std::string wholeError = whole.takeError();
  CHECK(wholeError.size() < 1024);
  bool peerErred = !wholeError.empty();

  std::string piecesData;
  for (size_t at = 0; at < input.size();) {
    chunkSeed = chunkSeed * 1103515245u + 12345u;
    size_t length = 1 + (chunkSeed >> 16) % 16;
    if (length > input.size() - at) length = input.size() - at;
    std::string part;
    pieces.receive(input.substr(at, length), part);
    // Data is only ever appended, never rewritten.
    piecesData += part;
    piecesOut += pieces.takeOutgoing();
    std::string error = pieces.takeError();
    CHECK(error.size() < 1024);
    peerErred = peerErred || !error.empty();
    at += length;
  }

  // After a protocol error (a broken subnegotiation) libtelnet recovers as best it can, and
  // where a chunk ended can change a byte of that recovery; otherwise chunking never matters.
  if (!peerErred) {
    CHECK(wholeData == piecesData);
    CHECK(wholeOut == piecesOut);
  }

  // Data bytes come out of the input: never more, and 0xFF only from IAC IAC.
  const size_t iacs = countOf(input, IAC);
  CHECK(wholeData.size() <= input.size());
  CHECK(countOf(wholeData, IAC) * 2 <= iacs);
  // Without any IAC the stream is all data, byte for byte.
  if (iacs == 0) CHECK(wholeData == input);
  // Each request the peer makes takes three bytes and gets at most one three-byte answer.
  CHECK(wholeOut.size() <= 15 + 3 * iacs);

  // What we send has every 0xFF doubled and nothing else changed.
  std::string reply(wholeData.substr(0, 64));
  whole.send(reply);
  CHECK(whole.takeOutgoing() == escaped(reply));
  return 0;
}
