// Reading a file given to import, with a bound on its size.
#pragma once

#include <cstddef>
#include <string>

namespace razized {

// Reads the whole file into out when it holds at most maxBytes; false with error set when it
// cannot be read or is larger (a device that never ends included).
bool readInputFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error);

}  // namespace razized
