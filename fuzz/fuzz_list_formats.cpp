// Fuzzes the readers of the list formats (Telnet BBS Guide CSV, JSON, syncterm.lst, another
// RAZIZED.DAT, and the guess of a file's format), then writes what they read in every format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "lists/formats.h"
#include "lists/import_plan.h"
#include "model/board_text.h"

using namespace razized;

namespace {

#define CHECK RAZIZED_FUZZ_CHECK

constexpr Format READ[] = {Format::TbgCsv, Format::Json, Format::Syncterm, Format::Dat};

size_t lineCount(const std::string& text) {
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// A board as a reader leaves it: CP437 without control bytes, trimmed, within the field bound.
void checkBoard(const BoardRecord& board) {
  for (const std::string& field : board.fields) {
    CHECK(field.size() <= IMPORT_FIELD_MAX);
    for (unsigned char c : field) CHECK(c >= 0x20 && c != 0x7F);
    CHECK(field.empty() || (field.front() != ' ' && field.back() != ' '));
  }
}

std::vector<BoardRecord> boardsOf(const BoardsRead& read) {
  std::vector<BoardRecord> boards;
  for (const SourceBoard& source : read.boards) boards.push_back(source.board);
  return boards;
}

size_t notBlank(const std::vector<BoardRecord>& boards) {
  size_t count = 0;
  for (const BoardRecord& board : boards) {
    bool blank = true;
    for (const std::string& field : board.fields) blank = blank && field.empty();
    count += !blank;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::optional<Format> format = READ[data[0] % 4];
  if (data[0] >= 0x80) format = detectFormat(text, data[0] & 1 ? "list.csv" : "list");
  if (!format) return 0;

  BoardsRead read = readBoards(*format, text);
  if (read.error) {
    CHECK(read.boards.empty());
    CHECK(!read.error->message.empty());
    CHECK(read.error->line >= 1 && read.error->column >= 1);
    CHECK(read.error->line <= lineCount(text));
    return 0;
  }
  CHECK(read.boards.size() <= IMPORT_MAX_BOARDS);
  for (const SourceBoard& source : read.boards) {
    checkBoard(source.board);
    CHECK(!source.where.empty());
  }
  std::vector<BoardRecord> boards = boardsOf(read);

  // JSON keeps every board: each field as it is but the address, which an import cleans (a
  // trailing colon, a password) once, so that a second round trip changes nothing.
  BoardsRead json = readBoards(Format::Json, writeBoards(Format::Json, boards, {}));
  CHECK(!json.error);
  std::vector<BoardRecord> cleaned = boardsOf(json);
  CHECK(cleaned.size() == boards.size());
  for (size_t i = 0; i < cleaned.size(); ++i) {
    for (int field = 1; field <= FIELD_COUNT; ++field) {
      if (std::string_view(fieldInfo(field).key) == "address") continue;
      CHECK(cleaned[i].fields[field - 1] == boards[i].fields[field - 1]);
    }
  }
  BoardsRead again = readBoards(Format::Json, writeBoards(Format::Json, cleaned, {}));
  CHECK(!again.error);
  CHECK(boardsOf(again) == cleaned);
  // The guide's CSV and syncterm.lst give back one board for each board that is not blank.
  BoardsRead csv = readBoards(Format::TbgCsv, writeBoards(Format::TbgCsv, boards, {}));
  CHECK(!csv.error);
  CHECK(csv.boards.size() == notBlank(boards));
  BoardsRead lst = readBoards(Format::Syncterm, writeBoards(Format::Syncterm, boards, {"now"}));
  CHECK(!lst.error);
  CHECK(lst.boards.size() == notBlank(boards));
  for (Format written : {Format::Text, Format::Qodem, Format::Html}) {
    std::string out = writeBoards(written, boards, {"now"});
    CHECK(isValidUtf8(out));
    if (written == Format::Html) CHECK(out.find("<script") == std::string::npos);
  }

  // A plan never fills the list past its capacity, and adds each board at most once.
  ImportPlan plan = planImport(boards, read.boards);
  CHECK(plan.boardsBefore + plan.added() <= std::max(plan.boardsBefore, LIST_CAPACITY));
  CHECK(plan.steps.size() == read.boards.size());
  return 0;
}
