// "razized check" run in the test's own process, its standard output and error caught in
// temporary files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "check/check_command.h"
#include "test_boards.h"

namespace razized::testing {

struct CheckRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string readStream(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// The options of a run on the list of dataDir, whose boards are the tests' own on loopback.
inline CheckOptions loopbackCheck(const std::string& dataDir) {
  CheckOptions options;
  options.dataDir = dataDir;
  options.allowPrivate = true;
  options.timeoutSeconds = 20;  // only a broken check waits that long
  return options;
}

// Runs the command with console's settings, its output and error going to temporary files.
inline CheckRun runCheck(const CheckOptions& options, CheckConsole console = {}) {
  std::FILE* outFile = std::tmpfile();
  std::FILE* errFile = std::tmpfile();
  console.out = outFile;
  console.err = errFile;
  CheckRun run;
  run.code = runCheckCommand(options, std::make_shared<FakeResolver>(), console);
  run.out = readStream(outFile);
  run.err = readStream(errFile);
  std::fclose(outFile);
  std::fclose(errFile);
  return run;
}

}  // namespace razized::testing
