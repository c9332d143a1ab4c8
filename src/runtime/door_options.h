// The door's command-line options, shared by a single visit and by the server.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace razized {

struct DoorOptions {
  std::string dataDir = ".";
  std::string screensDir;
  uint32_t flags = 0x2;
  std::string charset;  // "", "cp437" or "utf8"; empty: the mode's default
  int idleSeconds = 300;
  std::string logPath;
};

// Adds --data, --screens, --flags, --charset, --idle and --log to app.
void addDoorOptions(CLI::App& app, DoorOptions& options);

}  // namespace razized
