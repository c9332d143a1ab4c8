// Finds a sysop's screen files by name, cuts off their SAUCE record, and serves the built-ins.
#include "runtime/screen_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "charset/charset.h"
#include "runtime/builtin_screens.h"

namespace razized {
namespace {

constexpr std::size_t MAX_SCREEN_NAME = 64;

// A bare screen name: letters, digits, '_' and '-', so it can never leave the directory.
bool validScreenName(std::string_view name) {
  return !name.empty() && name.size() <= MAX_SCREEN_NAME &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
         });
}

}  // namespace

std::optional<std::string> findScreenFile(const std::string& dir, std::string_view name) {
  if (dir.empty() || !validScreenName(name)) return std::nullopt;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  if (ec) return std::nullopt;

  // Every entry whose name matches NAME.ANS or NAME.ASC in any case. Several may match on a
  // case-sensitive file system; the exact upper-case spelling wins, then the first in order.
  std::vector<std::string> matches[2];
  const std::string base(name);
  const std::string extensions[2] = {".ANS", ".ASC"};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string file = it->path().filename().string();
    for (int kind = 0; kind < 2; ++kind) {
      if (!equalsIgnoreCase(file, base + extensions[kind])) continue;
      std::error_code typeError;
      if (std::filesystem::is_regular_file(it->path(), typeError)) {
        matches[kind].push_back(it->path().string());
      }
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    auto& found = matches[kind];
    if (found.empty()) continue;
    std::string upper = base;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    upper += extensions[kind];
    auto exact = std::find_if(found.begin(), found.end(), [&](const std::string& path) {
      return std::filesystem::path(path).filename() == upper;
    });
    if (exact != found.end()) return *exact;
    return *std::min_element(found.begin(), found.end());
  }
  return std::nullopt;
}

std::string_view screenBody(std::string_view fileBytes) {
  return fileBytes.substr(0, fileBytes.find('\x1A'));
}

std::optional<std::string_view> builtinScreen(std::string_view name) {
  for (std::size_t i = 0; i < BUILTIN_SCREEN_COUNT; ++i) {
    const BuiltinScreen& screen = BUILTIN_SCREENS[i];
    if (equalsIgnoreCase(name, screen.name)) {
      // Only the screen itself: its SAUCE record stays in the program.
      return screenBody(std::string_view(reinterpret_cast<const char*>(screen.bytes), screen.size));
    }
  }
  return std::nullopt;
}

}  // namespace razized
