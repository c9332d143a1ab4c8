// What a reader of a list format gives back: the boards it found, or where and why it stopped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "model/address.h"

namespace razized {

// The largest file an import reads. A list of every board on the Telnet BBS Guide is well under
// one megabyte.
inline constexpr size_t IMPORT_MAX_BYTES = 8 * 1024 * 1024;
// The most boards an import reads from one file; a longer file is refused.
inline constexpr size_t IMPORT_MAX_BOARDS = 10000;

// A board as read, in CP437 as the list stores it, and where it stood ("line 4", "entry 2").
struct SourceBoard {
  BoardRecord board;
  std::string where;
  std::string refusal = {};  // why the reader will not have it imported; empty: it may be
  // What the reader mended in it, for its plan line: "trailing ':' dropped", "password dropped".
  std::vector<std::string> cleanUps = {};
};

// Line and column from 1; the column counts characters.
struct ReadError {
  size_t line = 0;
  size_t column = 0;
  std::string message;
  std::string text() const;  // "line 3, column 7: message"
};

struct BoardsRead {
  std::vector<SourceBoard> boards;
  std::optional<ReadError> error;  // set: the file is refused as a whole
  std::vector<std::string> notes =
      {};  // what the reader passed over, said once for the file: a sentence, no full stop
};

// The address field for an address, its port and its kind as a list gives them apart
// (addressLine), with the login that the list gives beside them when the address names none:
// a plain name (letters, digits, '.', '_', '-') is kept, anything else dropped.
std::string addressFieldOf(std::string_view address, std::string_view port, AddressKind kind,
                           std::string_view login = {});

// Puts on the board's plan line what reading address (as the list gives it, before its port
// and login join it) mends, and a password the list gives beside it as dropped; refuses the
// board when its address is only a port number.
void noteAddress(SourceBoard& source, std::string_view address, std::string_view password = {});

// One line of a file read a line at a time: its bytes without the LF or CR LF that end it, the
// offset of its first byte in the file and its number from 1.
struct FileLine {
  std::string_view raw;
  size_t start = 0;
  size_t number = 0;
};

// The lines of a text in order; a last line without a line end is a line, an empty text none.
class FileLines {
 public:
  explicit FileLines(std::string_view text) : text_(text) {}
  // Sets line to the next line; false past the last one.
  bool next(FileLine& line);

 private:
  std::string_view text_;
  size_t offset_ = 0;
  size_t number_ = 0;
};

// The error at byte offset of text.
ReadError errorAt(std::string_view text, size_t offset, std::string message);

// The error for a file with a NUL byte (a binary file, or UTF-16), if it has one.
std::optional<ReadError> binaryFileError(std::string_view bytes);

// Why a file with more than IMPORT_MAX_BOARDS boards is refused.
std::string tooManyBoardsMessage();

}  // namespace razized
