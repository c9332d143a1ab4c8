// Reading RAZIZED.DAT with the door's own parser, keeping whole lines.
#include "lists/list_source.h"

#include <algorithm>

#include "boards/list_format.h"
#include "model/address.h"
#include "model/board_text.h"

namespace razized {

std::vector<BoardRecord> boardsOfListFile(std::string_view bytes) {
  return wholeBoards(parseListFile(bytes));
}

BoardsRead readDatList(std::string_view bytes) {
  BoardsRead read;
  if ((read.error = binaryFileError(bytes))) return read;
  // Counted before parsing: a file of nothing but line ends would be a great many boards.
  size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  std::vector<BoardRecord> boards;
  if (lines <= IMPORT_MAX_BOARDS * FIELD_COUNT) boards = boardsOfListFile(bytes);
  if (lines > IMPORT_MAX_BOARDS * FIELD_COUNT || boards.size() > IMPORT_MAX_BOARDS) {
    // The first line of the board one too many.
    read.error = ReadError{IMPORT_MAX_BOARDS * FIELD_COUNT + 1, 1, tooManyBoardsMessage()};
    return read;
  }
  for (size_t i = 0; i < boards.size(); ++i) {
    SourceBoard source;
    for (size_t f = 0; f < FIELD_COUNT; ++f)
      source.board.fields[f] = importCp437(boards[i].fields[f]);
    source.where = "board " + std::to_string(i + 1);
    // The address as another list holds it, mended only where it needs it.
    std::string& address = fieldOf(source.board, FIELD_LEFT3);
    ImportedAddress imported = importAddress(address);
    if (!imported.cleanUps.empty()) address = imported.line;
    source.cleanUps = imported.cleanUps;
    source.refusal = imported.refusal;
    read.boards.push_back(std::move(source));
  }
  return read;
}

}  // namespace razized
