// Runs a program to its end for a test: its exit code and everything it wrote.
#pragma once

#include <string>
#include <vector>

namespace razized {

struct ProgramRun {
  int exit = -1;  // 128 + the signal when killed; -1 when it could not be started
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with its arguments, in a process group of its own, with standard input
// from /dev/null. env: the whole environment, or empty to pass on the test's own. When it has
// not ended after timeoutMs its group is killed.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int timeoutMs);

}  // namespace razized
