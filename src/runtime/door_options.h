// The door's command-line options, shared by a single visit and by the server.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/session.h"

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

// The charset a --charset value forces; nullopt for "" (the mode's default).
// Returns false for any other value.
bool parseCharsetOption(const std::string& value, std::optional<Charset>& charset);

// A session with these options: list and screens, flags, idle limit, log, and the charset the
// option forces (nullopt when it forces none).
SessionConfig sessionConfigFor(const DoorOptions& options);

}  // namespace razized
