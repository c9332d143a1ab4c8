// Fuzzes the list file: load any bytes, delete a board and add one, save, reload, check the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "files/files.h"
#include "fuzz_check.h"
#include "scripted_host.h"
#include "temp_dir.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

// The table's own rules: count in range, every slot terminated, no line end in a field,
// nothing longer than a line keeps, and every slot outside 1..boardCount empty.
void checkTable() {
  CHECK(boardCount >= 0 && boardCount <= BOARD_CAPACITY);
  for (int index = 0; index < BOARD_SLOTS; ++index) {
    for (int field = 1; field <= FIELD_COUNT; ++field) {
      const FieldInfo& limits = fieldInfo(field);
      const char* slot = tableSlot(index, field);
      const void* nul = std::memchr(slot, '\0', static_cast<size_t>(limits.slotSize));
      CHECK(nul != nullptr);
      size_t length = static_cast<size_t>(static_cast<const char*>(nul) - slot);
      if (index == 0 || index > boardCount) {
        CHECK(length == 0);
      } else {
        CHECK(length <= static_cast<size_t>(limits.keepLimit()));
        CHECK(std::memchr(slot, '\n', length) == nullptr);
      }
    }
  }
}

std::vector<BoardRecord> tableBoards() {
  std::vector<BoardRecord> boards;
  for (int index = 1; index <= boardCount; ++index) boards.push_back(boardRecordAt(index));
  return boards;
}

// afterRecord must be called once per board stored, with 1, 2, 3 ... in order.
int32_t lastRecordSeen = 0;
void countRecord(int32_t recordIndex) {
  CHECK(recordIndex == lastRecordSeen + 1);
  CHECK(recordIndex >= 1 && recordIndex <= BOARD_CAPACITY);
  lastRecordSeen = recordIndex;
}

bool freshLoad() {
  resetBoardTable();
  resetListFile();
  lastRecordSeen = 0;
  bool loaded = loadBoardTable(countRecord);
  checkTable();
  if (loaded) CHECK(lastRecordSeen == boardCount);
  return loaded;
}

// Byte offset where the 0-based line number line starts (the file's size when it has fewer).
size_t lineStart(const std::string& bytes, size_t line) {
  size_t offset = 0;
  for (size_t n = 0; n < line; ++n) {
    size_t lf = bytes.find('\n', offset);
    if (lf == std::string::npos) return bytes.size();
    offset = lf + 1;
  }
  return offset;
}

// A board as the add form could make it: printable CP437, each field within its form limit.
BoardRecord boardToAdd(uint8_t seed) {
  BoardRecord board;
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    int limit = fieldInfo(field).formLimit;
    int length = (seed + field * 7) % (limit + 1);
    if (field == FIELD_NAME && length == 0) length = 1;  // the form drops a board with no name
    std::string text;
    for (int i = 0; i < length; ++i) {
      uint8_t byte = static_cast<uint8_t>(0x20 + (seed * 31 + field * 13 + i * 5) % 0x5F);
      if ((seed & 0x80) != 0 && i % 3 == 0) byte = 0xB0 + static_cast<uint8_t>(i % 0x4E);
      text += static_cast<char>(byte);
    }
    board.fields[field - 1] = text;
  }
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t deleteSeed = data[0];
  const uint8_t addSeed = data[1];
  const std::string original(reinterpret_cast<const char*>(data) + 2, size - 2);

  static const TempDir scratch(inMemoryTempBase());
  ScriptedHost host(scratch.path());
  const std::string path = joinPath(host.directory(), LIST_FILE_NAME);
  writeFile(path, original);
  bindHost(&host);
  // A log line is for the sysop's log: it must be one line.
  auto checkLog = [&host] {
    for (const std::string& line : host.logLines()) CHECK(line.find('\n') == std::string::npos);
  };

  if (!freshLoad()) {
    CHECK(boardCount == 0);
    checkLog();
    bindHost(nullptr);
    return 0;
  }
  // Loading an existing file never changes it.
  CHECK(readFile(path) == original);

  std::string before = original;
  std::vector<BoardRecord> boards = tableBoards();

  if (boardCount >= 1) {
    const int16_t oldCount = boardCount;
    const int16_t k = static_cast<int16_t>(1 + deleteSeed % oldCount);
    removeBoard(k);
    checkTable();
    CHECK(boardCount == oldCount - 1);
    for (int index = 1; index <= boardCount; ++index) {
      CHECK(boardRecordAt(index) == boards[static_cast<size_t>(index < k ? index : index + 1) - 1]);
    }
    saveBoardTable();
    checkTable();

    // The file lost exactly board k's lines; every other byte stayed where it was.
    size_t cutFrom = lineStart(before, static_cast<size_t>(k - 1) * FIELD_COUNT);
    size_t cutTo = lineStart(before, static_cast<size_t>(k) * FIELD_COUNT);
    std::string expected = before.substr(0, cutFrom) + before.substr(cutTo);
    std::string after = readFile(path);
    CHECK(after == expected);

    CHECK(freshLoad());
    boards.erase(boards.begin() + (k - 1));
    // Past the old count a board beyond the table's capacity may have moved into view.
    for (int index = 1; index < oldCount; ++index) {
      CHECK(boardRecordAt(index) == boards[static_cast<size_t>(index) - 1]);
    }
    boards = tableBoards();
    before = after;
  }

  if (boardCount < 100) {
    BoardRecord added = boardToAdd(addSeed);
    saveListChange(boardAdded(added));
    checkTable();
    boards.push_back(added);
    CHECK(tableBoards() == boards);

    // Every board but the last one before the add keeps its bytes.
    std::string after = readFile(path);
    size_t lastStart =
        boards.size() >= 2 ? lineStart(before, (boards.size() - 2) * FIELD_COUNT) : 0;
    CHECK(after.compare(0, lastStart, before, 0, lastStart) == 0);

    CHECK(freshLoad());
    CHECK(tableBoards() == boards);
  }

  checkLog();
  bindHost(nullptr);
  return 0;
}
