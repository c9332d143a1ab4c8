// Fuzzes what a board sends to the checker, in pieces, and the address field it was found by.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/probe_session.h"
#include "check/ssh_banner.h"
#include "fuzz_check.h"
#include "model/address.h"
#include "net/address_policy.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

constexpr size_t LIMIT = 4096;  // small, so that the limit itself is reached often

struct Outcome {
  std::string firstLine;
  std::string outgoing;
  std::string stopReason;
  size_t received;
  bool finished;
};

Outcome probe(const std::vector<std::string_view>& pieces) {
  ProbeSession session(LIMIT);
  Outcome out;
  for (std::string_view piece : pieces) {
    session.receive(piece);
    out.outgoing += session.takeOutgoing();
    CHECK(!session.inflated());
  }
  out.firstLine = session.firstLine();
  out.stopReason = session.stopReason();
  out.received = session.bytesReceived();
  out.finished = session.finished();
  return out;
}

// Valid UTF-8 of at most 80 characters, none of them a control code.
void checkLine(const std::string& line) {
  size_t characters = 0;
  for (size_t i = 0; i < line.size();) {
    auto lead = static_cast<unsigned char>(line[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    CHECK(lead >= 0x20 && lead != 0x7F);
    CHECK((lead & 0xC0) != 0x80 && lead < 0xF8);
    CHECK(i + length <= line.size());
    for (size_t k = 1; k < length; ++k)
      CHECK((static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80);
    i += length;
    ++characters;
  }
  CHECK(characters <= FIRST_LINE_MAX_CHARACTERS);
}

// The answers are telnet refusals (IAC DONT x, IAC WONT x) and cursor positions only.
void checkOutgoing(std::string_view out) {
  while (!out.empty()) {
    if (out.substr(0, CURSOR_POSITION_ANSWER.size()) == CURSOR_POSITION_ANSWER) {
      out.remove_prefix(CURSOR_POSITION_ANSWER.size());
      continue;
    }
    CHECK(out.size() >= 3 && out[0] == '\xFF' && (out[1] == '\xFE' || out[1] == '\xFC'));
    out.remove_prefix(3);
  }
}

void checkAddress(std::string_view field) {
  Address parsed = parseAddress(field);
  CHECK(parsed.connectable() == parsed.reason.empty());
  if (!parsed.connectable()) return;
  CHECK(!parsed.host.empty());
  CHECK(parsed.host.find_first_of(" \t\r\n/@") == std::string::npos);
  // What is written reads back as the same address.
  Address again = parseAddress(writeAddress(parsed));
  CHECK(again.kind == parsed.kind && again.host == parsed.host && again.port == parsed.port &&
        again.login == parsed.login);
  if (std::optional<IpAddress> ip = IpAddress::parse(parsed.host)) {
    // The rule gives a reason or nothing, and --allow-private never lifts the port rule.
    std::string strict = policyRefusal(*ip, parsed.port, false);
    std::string lax = policyRefusal(*ip, parsed.port, true);
    if (!portRefusal(parsed.port).empty()) CHECK(!lax.empty() && lax == strict);
    if (lax.empty() && !addressRefusal(*ip).empty()) CHECK(!strict.empty());
  }
}

}  // namespace

// Input: the first byte says where the pieces end (every k-th byte, k from 1 to 16); the bytes
// up to the first LF are also read as an address field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  checkAddress(bytes.substr(0, bytes.find('\n')));

  Outcome whole = probe({bytes});
  std::vector<std::string_view> pieces;
  for (size_t i = 0; i < bytes.size(); i += step) pieces.push_back(bytes.substr(i, step));
  Outcome split = probe(pieces);

  // Where the pieces end changes nothing.
  CHECK(whole.firstLine == split.firstLine);
  CHECK(whole.outgoing == split.outgoing);
  CHECK(whole.stopReason == split.stopReason);
  CHECK(whole.finished == split.finished);
  CHECK(whole.received <= LIMIT && whole.received <= bytes.size());
  checkLine(whole.firstLine);
  checkOutgoing(whole.outgoing);

  // An SSH board's bytes, read for its identification line: the pieces change nothing either.
  SshBanner sshWhole;
  sshWhole.feed(bytes);
  SshBanner sshSplit;
  for (std::string_view piece : pieces) sshSplit.feed(piece);
  CHECK(sshWhole.found() == sshSplit.found() && sshWhole.givenUp() == sshSplit.givenUp());
  CHECK(sshWhole.firstLine() == sshSplit.firstLine());
  CHECK(sshWhole.bytesReceived() <= SSH_BANNER_SEARCH_BYTES);
  if (sshWhole.found()) CHECK(sshWhole.firstLine().starts_with(SSH_BANNER_PREFIX));
  checkLine(sshWhole.firstLine());
  return 0;
}
