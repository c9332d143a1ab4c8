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
  // The longest visit in minutes; 0: no limit of its own; -1 (not given): the mode's default
  // (the server's SERVE_DEFAULT_MINUTES, a visit's drop file).
  int minutes = -1;
  std::string logPath;
  bool showChecks = false;         // the info screen says when the board last answered a check
  bool find = false;               // type-to-find in the picker
  std::string deleteRule = "all";  // "all", "own" or "none"
  std::string add = "yes";         // "yes" or "no"
  std::string sysopName;
  bool gateway = false;       // the info screen offers a call to a telnet or raw board
  bool allowPrivate = false;  // such a call may go to a loopback, private or own address
};

// The highest --minutes: a week.
inline constexpr int MINUTES_MAX = 7 * 24 * 60;

// Adds --data, --screens, --flags, --charset, --idle, --minutes, --log, --show-checks,
// --gateway and --allow-private to app.
void addDoorOptions(CLI::App& app, DoorOptions& options);

// The charset a --charset value forces; nullopt for "" (the mode's default).
// Returns false for any other value.
bool parseCharsetOption(const std::string& value, std::optional<Charset>& charset);

// A session with these options: list and screens, flags, idle limit, the visit's minutes (when
// --minutes gave some), log, the checks on the info screen, and the charset the option forces
// (nullopt when it forces none).
SessionConfig sessionConfigFor(const DoorOptions& options);

// The shorter of two limits in minutes, either of which may be -1 (none): --minutes and the
// drop file's minutes left.
int shorterMinutes(int a, int b);

}  // namespace razized
