// Screen files: a sysop's own NAME.ANS / NAME.ASC, and the screens built into the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace razized {

// NAME.ANS, then NAME.ASC, found case-insensitively in dir (empty dir: none). The name is a bare
// screen name: any name with '/', '\\', "..", NUL or other than [A-Za-z0-9_-] is rejected.
std::optional<std::string> findScreenFile(const std::string& dir,
                                          std::string_view name);  // returns the file's path
// The bytes of a screen to send: up to its first 0x1A (so a SAUCE record never reaches the
// caller).
std::string_view screenBody(std::string_view fileBytes);
// The built-in screen compiled into the program, or nullopt.
std::optional<std::string_view> builtinScreen(std::string_view name);  // case-insensitive name

}  // namespace razized
