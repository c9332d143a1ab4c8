// The virtual line for tests: what a real line could never do fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "virtual_line.h"

namespace razized {

struct TestLine : VirtualLine {
  TestLine() : VirtualLine([](const std::string& what) { ADD_FAILURE() << what; }) {}
};

}  // namespace razized
