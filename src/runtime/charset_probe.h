// Telling a UTF-8 terminal from a CP437 one: a zero-width character and a cursor report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "charset/charset.h"

namespace razized {

// How long to wait for the terminal's answer to the probe.
inline constexpr int CHARSET_PROBE_TIMEOUT_MS = 500;

// Bytes to send: they leave the screen as it was, and ask for the cursor's position.
std::string charsetProbe();

// Looks at what the terminal sent back since the probe. Returns the charset once the cursor
// report is complete; nullopt while it is not (keep reading until the timeout, then CP437).
// Bytes outside the report are not part of it and are left to the caller.
std::optional<Charset> charsetFromReply(std::string_view reply);

// A complete cursor position report, ESC [ row ; col R, found in what a terminal sent.
struct CursorReport {
  size_t begin;  // offset of its ESC
  size_t end;    // offset just past its R
  int row;
  int col;
};

// Positions beyond this are not a screen position: such a sequence is not taken as a report.
inline constexpr int CURSOR_REPORT_MAX = 9999;

// The first complete cursor report in reply, or nullopt while there is none.
std::optional<CursorReport> findCursorReport(std::string_view reply);

}  // namespace razized
