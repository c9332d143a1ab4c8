// Errors of the list readers, placed by line and column.
#include "lists/boards_read.h"

#include "model/board_text.h"

namespace razized {

std::string ReadError::text() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

ReadError errorAt(std::string_view text, size_t offset, std::string message) {
  if (offset > text.size()) offset = text.size();
  std::string_view before = text.substr(0, offset);
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return {line, characterCount(before.substr(lineStart)) + 1, std::move(message)};
}

std::optional<ReadError> binaryFileError(std::string_view bytes) {
  size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  return errorAt(bytes, nul,
                 "a NUL byte: this is a binary file, not a list of boards (a UTF-16 text must "
                 "be saved as UTF-8 first)");
}

std::string tooManyBoardsMessage() {
  return "more than " + std::to_string(IMPORT_MAX_BOARDS) +
         " boards: too many for one import (the list holds at most " +
         std::to_string(LIST_CAPACITY) + ")";
}

}  // namespace razized
