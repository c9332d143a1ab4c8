// The probe exchange: the report taken out of what the terminal sent, the rest kept.
#include "runtime/probe_exchange.h"

#include "runtime/charset_probe.h"
#include "runtime/input_queue.h"

namespace razized {

namespace {

// A terminal answers within a few bytes of what its caller typed meanwhile. More than the door
// keeps of type-ahead is a flood, not an answer: the probe stops reading and takes it as none.
constexpr size_t PROBE_READ_MAX = TYPE_AHEAD_BYTES + 64;

}  // namespace

ProbeOutcome probeCharset(Connection& connection) {
  ProbeOutcome outcome;
  if (!connection.send(charsetProbe())) {
    outcome.hungUp = true;
    return outcome;
  }
  std::string got;
  int64_t deadline = connection.nowMicros() + int64_t{CHARSET_PROBE_TIMEOUT_MS} * 1000;
  for (;;) {
    if (std::optional<Charset> charset = charsetFromReply(got)) {
      std::optional<CursorReport> report = findCursorReport(got);
      got.erase(report->begin, report->end - report->begin);
      outcome.charset = *charset;
      outcome.answered = true;
      break;
    }
    int64_t left = deadline - connection.nowMicros();
    if (left <= 0 || got.size() > PROBE_READ_MAX) break;
    Received r = connection.receive(got, left);
    if (r == Received::Closed || r == Received::Stopped) {
      outcome.hungUp = true;
      break;
    }
  }
  outcome.leftover = std::move(got);
  return outcome;
}

}  // namespace razized
