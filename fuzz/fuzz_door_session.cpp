// Fuzzes a whole visit: any caller bytes, at any pace, through the real host into the door.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "door/door.h"
#include "files/files.h"
#include "fuzz_check.h"
#include "line/connection.h"
#include "runtime/logger.h"
#include "runtime/runtime_host.h"
#include "temp_dir.h"
#include "virtual_line.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

// True when bytes are whole UTF-8: what a UTF-8 caller gets, whatever bytes the list or other
// callers hold.
bool wholeUtf8(std::string_view bytes) {
  int open = 0;  // continuation bytes still due
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (open > 0) {
      if ((byte & 0xC0) != 0x80) return false;
      --open;
    } else if (byte >= 0x80) {
      if (byte < 0xC2 || byte > 0xF4) return false;
      open = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    }
  }
  return open == 0;
}

struct Piece {
  int64_t at;
  std::string bytes;
};

constexpr int64_t START_MICROS = 1'000'000'000;

// Input encoding after the two setup bytes: 0xFE d = the next piece comes d * 10 ms later;
// 0xFD = the next piece comes 1.5 s later; any other byte is part of the current piece.
std::deque<Piece> decode(const uint8_t* data, size_t size) {
  std::deque<Piece> pieces;
  int64_t at = START_MICROS;
  std::string current;
  auto cut = [&](int64_t gap) {
    if (!current.empty()) pieces.push_back({at, current});
    current.clear();
    at += gap;
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {
      cut(static_cast<int64_t>(data[++i]) * 10'000);
    } else if (data[i] == 0xFD) {
      cut(1'500'000);
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  cut(0);
  return pieces;
}

BoardRecord listBoard(int n) {
  BoardRecord board;
  board.fields[0] = "Board " + std::to_string(n);
  for (int field = 2; field <= FIELD_COUNT; ++field) {
    board.fields[field - 1] = std::string(1, static_cast<char>('a' + field));
  }
  return board;
}

std::string boardLines(int n) {
  std::string out;
  for (const std::string& text : listBoard(n).fields) out += text + '\n';
  return out;
}

std::vector<BoardRecord> tableBoards() {
  std::vector<BoardRecord> boards;
  for (int index = 1; index <= boardCount; ++index) boards.push_back(boardRecordAt(index));
  return boards;
}

void checkEmptyAbove() {
  CHECK(boardCount >= 0 && boardCount <= BOARD_CAPACITY);
  for (int index = boardCount + 1; index <= BOARD_CAPACITY; ++index) {
    for (int field = 1; field <= FIELD_COUNT; ++field) CHECK(boardField(index, field)[0] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  // Setup: bit 7 of the first byte a UTF-8 caller, its low bits the number of boards (0-31,
  // enough for page turns); the second byte 0xFF for no list file at all.
  const bool utf8 = (data[0] & 0x80) != 0;
  const int boards = data[0] & 0x1F;
  static const TempDir scratch(inMemoryTempBase());
  const std::string& dir = scratch.path();
  const std::string path = joinPath(dir, LIST_FILE_NAME);
  std::string list;
  for (int n = 1; n <= boards; ++n) list += boardLines(n);
  if (data[1] == 0xFF) {
    unlink(path.c_str());
  } else {
    writeFile(path, list);
  }

  static Logger* log = [] {
    auto* made = new Logger(1);
    std::string error;
    if (!made->open("/dev/null", error)) __builtin_trap();
    return made;
  }();

  // A caller's line on a virtual clock: each piece arrives at its time, waits pass at once, and
  // the caller hangs up a while after the last piece.
  VirtualLine line(
      [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        __builtin_trap();
      },
      START_MICROS);
  line.setReceiveLimit(5'000'000);  // a visit that never ends is a hang
  std::deque<Piece> pieces = decode(data + 2, size - 2);
  for (const Piece& piece : pieces) line.arrive(piece.at, piece.bytes);
  line.hangUpAt((pieces.empty() ? START_MICROS : pieces.back().at) + 2'000'000);
  HostSettings settings;
  settings.utf8 = utf8;
  settings.caller.name = "Fuzz Caller";
  settings.caller.flags = CALLER_FLAG_DOOR;
  settings.directory = dir;
  settings.idleSeconds = 300;
  RuntimeHost host(line, settings, *log);
  RunEnd end = runDoor(host);
  CHECK(end == RunEnd::Returned || end == RunEnd::HungUp || end == RunEnd::Idle);
  host.flushQuietly();
  for (const VirtualLine::Sent& sent : line.sent()) CHECK(!sent.bytes.empty());
  if (utf8) CHECK(wholeUtf8(line.allSent()));
  static const bool verbose = std::getenv("RAZIZED_FUZZ_VERBOSE") != nullptr;
  if (verbose) {
    std::fprintf(stderr, "run ended %d, %d boards (from %d), %llu writes, %lld ms\n",
                 static_cast<int>(end), boardCount, boards,
                 static_cast<unsigned long long>(line.sent().size()),
                 static_cast<long long>((line.nowMicros() - START_MICROS) / 1000));
  }

  // Whatever the caller did, the table keeps its shape and the file says what the table says.
  checkEmptyAbove();
  std::vector<BoardRecord> seen = tableBoards();
  resetBoardTable();
  resetListFile();
  bindHost(&host);
  CHECK(loadBoardTable(nullptr));
  bindHost(nullptr);
  std::vector<BoardRecord> saved = tableBoards();
  if (saved != seen) {
    // Only a visit cut off can leave the table and the file apart: inside the add form (a board
    // in the table, not yet in the file), or while the list was loading (part of the file).
    CHECK(end != RunEnd::Returned);
    std::vector<BoardRecord> original;
    if (data[1] == 0xFF) {
      original.push_back(BoardRecord{});
    } else {
      for (int n = 1; n <= boards; ++n) original.push_back(listBoard(n));
    }
    bool addCut =
        saved.size() + 1 == seen.size() && std::equal(saved.begin(), saved.end(), seen.begin());
    bool loadCut = saved == original && seen.size() < saved.size() &&
                   std::equal(seen.begin(), seen.end(), saved.begin());
    CHECK(addCut || loadCut);
  }
  return 0;
}
