// The door's output on its way to the caller: CP437, or translated to UTF-8, kept until a flush.
#pragma once

#include <string>
#include <string_view>

namespace razized {

class OutputBuffer {
 public:
  explicit OutputBuffer(bool utf8) : utf8_(utf8) {}
  // CP437 text from the door; control bytes and escape sequences pass unchanged.
  void append(std::string_view cp437);
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  // The bytes for the caller, taken out.
  std::string take();

 private:
  bool utf8_;
  std::string bytes_;
};

}  // namespace razized
