// Fuzzes the telnet input path: any peer bytes, in any chunking, through codec, line and queue.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "line/connection.h"
#include "line/telnet_codec.h"
#include "runtime/input_queue.h"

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

// What the door should get from data bytes: an LF or NUL right after a CR is dropped.
std::string foldLineEnds(std::string_view data) {
  std::string out;
  bool afterCr = false;
  for (char c : data) {
    if (afterCr && (c == '\n' || c == '\0')) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    out += c;
  }
  return out;
}

// Reads whatever the door side sent back, without waiting.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return out;
  }
}

// The real line on a socket pair: each piece written by the peer, then received and queued,
// with the door taking some keys between pieces. Returns what the door took, in order.
std::string throughConnection(std::string_view input, bool negotiate, uint32_t seed,
                              std::string& answers) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::string taken;
  {
    FdConnection line(fds[0], fds[0], true);
    InputQueue queue;
    if (negotiate) {
      CHECK(line.negotiateCharacterMode());
      answers += drain(fds[1]);
    }
    for (size_t at = 0; at < input.size();) {
      seed = seed * 1103515245u + 12345u;
      size_t length = 1 + (seed >> 16) % 16;
      if (length > input.size() - at) length = input.size() - at;
      if (send(fds[1], input.data() + at, length, 0) != static_cast<ssize_t>(length)) std::abort();
      at += length;
      std::string data;
      Received got = line.receive(data, 0);
      CHECK(got != Received::Closed && got != Received::Stopped);
      CHECK(got == Received::Data || data.empty());
      queue.push(data);
      answers += drain(fds[1]);
      for (size_t n = (seed >> 8) % 4; n > 0 && !queue.empty(); --n)
        taken += static_cast<char>(queue.pop());
    }
    while (!queue.empty()) taken += static_cast<char>(queue.pop());
    (void)line.takeTelnetError();
  }
  close(fds[0]);
  close(fds[1]);
  return taken;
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

  // The real line and the input queue give the door the same bytes, line ends folded.
  if (!peerErred) {
    std::string answers;
    std::string taken = throughConnection(input, negotiate, data[1] | 1u, answers);
    CHECK(taken == foldLineEnds(wholeData));
    CHECK(answers == wholeOut);
  }

  // What we send has every 0xFF doubled and nothing else changed.
  std::string reply(wholeData.substr(0, 64));
  whole.send(reply);
  CHECK(whole.takeOutgoing() == escaped(reply));
  return 0;
}
