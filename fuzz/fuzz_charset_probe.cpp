// Fuzzes the charset probe's reading of a terminal's reply, given any bytes a byte at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "runtime/charset_probe.h"

using namespace razized;

#define CHECK RAZIZED_FUZZ_CHECK

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::optional<CursorReport> first;
  std::optional<Charset> charset;
  // The reply arrives a byte at a time: once a report is found it stays the same report.
  for (size_t n = 0; n <= all.size(); ++n) {
    std::string_view reply = all.substr(0, n);
    std::optional<CursorReport> report = findCursorReport(reply);
    std::optional<Charset> got = charsetFromReply(reply);
    CHECK(report.has_value() == got.has_value());
    if (first) {
      CHECK(report.has_value());
      CHECK(report->begin == first->begin && report->end == first->end);
      CHECK(got == charset);
      continue;
    }
    if (!report) continue;
    CHECK(report->begin < report->end && report->end <= reply.size());
    std::string_view text = reply.substr(report->begin, report->end - report->begin);
    CHECK(text.size() >= 4 && text[0] == '\x1b' && text[1] == '[' && text.back() == 'R');
    CHECK(report->row >= 0 && report->row <= CURSOR_REPORT_MAX && report->col >= 0 &&
          report->col <= CURSOR_REPORT_MAX);
    CHECK(*got == (report->col == 1 ? Charset::Utf8 : Charset::Cp437));
    first = report;
    charset = got;
  }
  return 0;
}
