// The screens compiled into the program (generated from screens/*.ANS at build time).
#pragma once

#include <cstddef>

namespace razized {

struct BuiltinScreen {
  const char* name;  // upper case, without extension
  const unsigned char* bytes;
  std::size_t size;
};

extern const BuiltinScreen BUILTIN_SCREENS[];
extern const std::size_t BUILTIN_SCREEN_COUNT;

}  // namespace razized
