// BBS drop files (DOOR32.SYS and DOOR.SYS): how the caller is connected, who they are, time left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace razized {

struct DropInfo {
  enum class Comm { Local, Socket, Stdio };
  Comm comm = Comm::Local;
  int handle = -1;
  std::string callerName;
  int minutesLeft = -1;
  int node = -1;
  // DOOR32.SYS's line 4, the BBS's name and version ("Synchronet BBS for Linux  Version 3.22a"),
  // as it stands; empty from DOOR.SYS.
  std::string software;
};

std::optional<DropInfo> parseDoor32Sys(std::string_view text, std::string& error);
std::optional<DropInfo> parseDoorSys(std::string_view text, std::string& error);
// Picks the parser by the file's name (DOOR32.SYS or DOOR.SYS, any case; otherwise by content),
// reads the file.
std::optional<DropInfo> loadDropFile(const std::string& path, std::string& error);

}  // namespace razized
