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
#include "fuzz_check.h"
#include "fuzz_temp_dir.h"
#include "files/files.h"
#include "runtime/connection.h"
#include "runtime/logger.h"
#include "runtime/runtime_host.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

// A caller's line on a virtual clock: each piece of input arrives at its time, waits pass at
// once, and the caller hangs up a while after the last piece.
class ScriptedLine : public Connection {
 public:
  struct Piece {
    int64_t at;
    std::string bytes;
  };
  ScriptedLine(std::deque<Piece> pieces, bool utf8) : pieces_(std::move(pieces)), utf8_(utf8) {
    hangUpAt_ = (pieces_.empty() ? now_ : pieces_.back().at) + 2'000'000;
  }

  int64_t nowMicros() override { return now_; }

  Received receive(std::string& data, int64_t timeoutMicros) override {
    CHECK(timeoutMicros >= 0 || timeoutMicros == WAIT_FOREVER);
    CHECK(++receives_ < 5'000'000);  // a visit that never ends is a hang
    // A wait without end lasts until the next piece or the hang-up.
    int64_t until = timeoutMicros == WAIT_FOREVER ? hangUpAt_ : now_ + timeoutMicros;
    if (!pieces_.empty() && pieces_.front().at <= until) {
      if (pieces_.front().at > now_) now_ = pieces_.front().at;
      data += pieces_.front().bytes;
      pieces_.pop_front();
      return Received::Data;
    }
    if (pieces_.empty() && until >= hangUpAt_) {
      now_ = hangUpAt_;
      return Received::Closed;
    }
    now_ = until;
    return Received::Nothing;
  }

  bool send(std::string_view data) override {
    CHECK(!data.empty());
    // A UTF-8 caller gets nothing but UTF-8, whatever bytes the list or other callers hold.
    if (utf8_) {
      for (char c : data) utf8Open_ = nextUtf8State(utf8Open_, static_cast<uint8_t>(c));
    }
    sent_ += data.size();
    ++writes_;
    return true;
  }

  int stopSignal() override { return 0; }

  uint64_t writes() const { return writes_; }

 private:
  // Continuation bytes still due in the UTF-8 sequence now open, or a broken sequence.
  static int nextUtf8State(int open, uint8_t byte) {
    if (open > 0) {
      CHECK((byte & 0xC0) == 0x80);
      return open - 1;
    }
    if (byte < 0x80) return 0;
    CHECK(byte >= 0xC2 && byte <= 0xF4);
    return byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  }

  std::deque<Piece> pieces_;
  bool utf8_;
  int utf8Open_ = 0;
  int64_t now_ = 1'000'000'000;
  int64_t hangUpAt_;
  uint64_t receives_ = 0;
  uint64_t sent_ = 0;
  uint64_t writes_ = 0;
};

// Input encoding after the two setup bytes: 0xFE d = the next piece comes d * 10 ms later;
// 0xFD = the next piece comes 1.5 s later; any other byte is part of the current piece.
std::deque<ScriptedLine::Piece> decode(const uint8_t* data, size_t size) {
  std::deque<ScriptedLine::Piece> pieces;
  int64_t at = 1'000'000'000;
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
  const std::string& dir = fuzz::scratchDirectory();
  const std::string path = joinPath(dir, LIST_FILE_NAME);
  std::string list;
  for (int n = 1; n <= boards; ++n) list += boardLines(n);
  if (data[1] == 0xFF) {
    unlink(path.c_str());
  } else {
    fuzz::writeFileOrDie(path, list);
  }

  static Logger* log = [] {
    auto* made = new Logger(1);
    std::string error;
    if (!made->open("/dev/null", error)) __builtin_trap();
    return made;
  }();

  ScriptedLine line(decode(data + 2, size - 2), utf8);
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
  static const bool verbose = std::getenv("RAZIZED_FUZZ_VERBOSE") != nullptr;
  if (verbose) {
    std::fprintf(stderr, "run ended %d, %d boards (from %d), %llu writes, %lld ms\n",
                 static_cast<int>(end), boardCount, boards,
                 static_cast<unsigned long long>(line.writes()),
                 static_cast<long long>((line.nowMicros() - 1'000'000'000) / 1000));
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
