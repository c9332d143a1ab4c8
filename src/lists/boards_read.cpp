// Errors of the list readers, placed by line and column.
#include "lists/boards_read.h"

#include "model/board_text.h"

namespace razized {

namespace {

bool isPlainLogin(std::string_view login) {
  if (login.empty() || login.size() > 64) return false;
  for (char c : login) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string addressFieldOf(std::string_view address, std::string_view port, AddressKind kind,
                           std::string_view login) {
  std::string line = addressLine(address, port, kind);
  login = trimSpaces(login);
  if (!isPlainLogin(login)) return line;
  Address read = parseAddress(line);
  if (!read.connectable() || !read.login.empty()) return line;
  read.login = std::string(login);
  return writeAddress(read);
}

void noteAddress(SourceBoard& source, std::string_view address, std::string_view password) {
  if (!trimSpaces(password).empty()) source.cleanUps.push_back("password dropped");
  ImportedAddress imported = importAddress(address);
  source.cleanUps.insert(source.cleanUps.end(), imported.cleanUps.begin(), imported.cleanUps.end());
  if (!imported.refusal.empty()) source.refusal = imported.refusal;
}

bool FileLines::next(FileLine& line) {
  if (offset_ >= text_.size()) return false;
  size_t lf = text_.find('\n', offset_);
  size_t end = lf == std::string_view::npos ? text_.size() : lf;
  line.raw = text_.substr(offset_, end - offset_);
  if (!line.raw.empty() && line.raw.back() == '\r') line.raw.remove_suffix(1);
  line.start = offset_;
  line.number = ++number_;
  offset_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  return true;
}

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
