// The output buffer: the charset translation happens on the way in.
#include "runtime/output_buffer.h"

#include "charset/charset.h"

namespace razized {

void OutputBuffer::append(std::string_view cp437) {
  if (utf8_) {
    bytes_ += cp437ToUtf8(cp437);
  } else {
    bytes_ += cp437;
  }
}

std::string OutputBuffer::take() {
  std::string out;
  out.swap(bytes_);
  return out;
}

}  // namespace razized
