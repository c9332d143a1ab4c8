// How long a test waits for the real program: every deadline of the harnesses is a wait for a
// state, given in milliseconds for an unloaded machine and stretched on a slow one.
#include "test_time.h"

#include <climits>
#include <cstdlib>

namespace razized {

namespace {

int scale() {
  static const int value = [] {
    const char* text = std::getenv("RAZIZED_TEST_TIME_SCALE");
    if (text == nullptr) return 1;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && parsed >= 1 && parsed <= 100 ? static_cast<int>(parsed)
                                                                       : 1;
  }();
  return value;
}

}  // namespace

int testMs(int ms) {
  if (ms <= 0) return ms;
  long long stretched = static_cast<long long>(ms) * scale();
  return stretched > INT_MAX ? INT_MAX : static_cast<int>(stretched);
}

}  // namespace razized
