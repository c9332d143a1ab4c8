// Fuzzes the drop-file readers: any bytes as DOOR32.SYS, DOOR.SYS or a file of another name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "runtime/dropfile.h"
#include "temp_dir.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

// A parse either gives a sound caller or says why not, on one line of reasonable length.
void checkResult(const std::optional<DropInfo>& info, const std::string& error, size_t pathLength) {
  if (!info) {
    CHECK(!error.empty());
    CHECK(error.find('\n') == std::string::npos);
    CHECK(error.find('\r') == std::string::npos);
    CHECK(error.size() <= 300 + pathLength);
    return;
  }
  CHECK(!info->callerName.empty());
  for (unsigned char c : info->callerName) CHECK((c >= 0x20 || c == '\t') && c != 0x7F);
  CHECK(info->callerName.front() != ' ' && info->callerName.back() != ' ');
  CHECK(info->minutesLeft >= 0);
  CHECK(info->node >= 0 && info->node <= 65535);
  if (info->comm == DropInfo::Comm::Socket) {
    CHECK(info->handle > 0);
  } else {
    CHECK(info->handle == -1);
  }
}

bool sameInfo(const std::optional<DropInfo>& a, const std::optional<DropInfo>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->comm == b->comm && a->handle == b->handle && a->callerName == b->callerName &&
         a->minutesLeft == b->minutesLeft && a->node == b->node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const NAMES[] = {"DOOR32.SYS", "DOOR.SYS", "door32.sys", "Door.Sys",
                                      "DROPFILE.TXT"};
  const char* name = NAMES[data[0] % 5];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string error32, errorSys;
  auto door32 = parseDoor32Sys(text, error32);
  checkResult(door32, error32, 0);
  auto doorSys = parseDoorSys(text, errorSys);
  checkResult(doorSys, errorSys, 0);

  // Read from a file, the same bytes give what the parser for that name gives.
  static const TempDir scratch(inMemoryTempBase());
  const std::string path = scratch.file(name);
  writeFile(path, text);
  std::string error;
  auto loaded = loadDropFile(path, error);
  checkResult(loaded, error, path.size());
  const int kind = data[0] % 5;
  if (kind == 0 || kind == 2) CHECK(sameInfo(loaded, door32));
  if (kind == 1 || kind == 3) CHECK(sameInfo(loaded, doorSys));
  if (kind == 4 && loaded) CHECK(sameInfo(loaded, door32) || sameInfo(loaded, doorSys));
  return 0;
}
