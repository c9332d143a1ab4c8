// The charset probe on a live line: send it, read the answer, keep the caller's other bytes.
#pragma once

#include <string>

#include "line/connection.h"
#include "runtime/session.h"

namespace razized {

struct ProbeOutcome {
  Charset charset = Charset::Cp437;
  bool answered = false;  // the terminal sent a cursor report in time
  bool hungUp = false;    // the caller went away (or a stop signal came) during the probe
  std::string leftover;   // bytes that came but were not the report: the door's input
};

// Sends charsetProbe() and reads for up to CHARSET_PROBE_TIMEOUT_MS, and no more than a few
// KiB. No report: CP437.
ProbeOutcome probeCharset(Connection& connection);

}  // namespace razized
