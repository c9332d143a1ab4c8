// A board's text between CP437 as the list file stores it and the UTF-8 of the list formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"

namespace razized {

// The most characters an import keeps of one field. The list file keeps whole lines and the
// door shows what each field's place on screen holds; this bound keeps a hostile file from
// writing endless lines.
inline constexpr size_t IMPORT_FIELD_MAX = 80;

// Stored CP437 text as UTF-8 for a format: control bytes (0x00-0x1F, 0x7F) are dropped.
std::string exportText(std::string_view cp437);

// UTF-8 text from a format as the CP437 the list stores, the way the add form takes typed
// text: what CP437 shows becomes that byte, what it lacks (and a byte that is not UTF-8) becomes
// '?'. Tabs and line ends become spaces, every other control character is dropped,
// a no-break space is a space; spaces at either end are trimmed; at most IMPORT_FIELD_MAX
// characters are kept.
std::string importText(std::string_view utf8);

// Stored CP437 text from another list file, cleaned the same way: control bytes dropped, tabs
// and 0xFF (the no-break space) as spaces, ends trimmed, at most IMPORT_FIELD_MAX characters.
std::string importCp437(std::string_view cp437);

// "1 board", "3 boards".
std::string boardsText(size_t count);

// A board's name as the plans and the history name it: in quotes, as UTF-8, ends trimmed.
std::string quotedName(const BoardRecord& board);

bool isValidUtf8(std::string_view bytes);

// Text a caller or a sysop gave, or a file holds (a name, a file name, what a parser quotes), as
// UTF-8 without control characters (C0, DEL and C1), for a terminal: taken as UTF-8 when it
// is, else as code page 437.
std::string readableText(std::string_view bytes);

// The UTF-8 text of a file given to import: without a leading byte-order mark or a trailing
// DOS end-of-file mark (0x1A), and read as CP437 when it is not valid UTF-8 (lists made on DOS
// boards are).
std::string textOfFile(std::string_view bytes);

// Characters (code points) in UTF-8 text: its width on a terminal for the list's own text.
size_t characterCount(std::string_view utf8);

// The first count characters of UTF-8 text.
std::string firstCharacters(std::string_view utf8, size_t count);

// UTF-8 text of at most width characters: cut, with "…" as its last, when it is longer.
std::string cutText(std::string_view utf8, size_t width);

// Column widths for a line of at most width characters, gap characters between columns: the
// widest of the columns that may be cut loses a character at a time, none below least, until
// the line fits (or nothing more may be cut). Width 0: the widths as they are.
std::vector<size_t> fitColumns(std::vector<size_t> widths, const std::vector<bool>& mayCut,
                               size_t gap, size_t width, size_t least);

// ASCII lower case.
std::string lowerAscii(std::string_view text);

// Text without the spaces and tabs at either end.
std::string_view trimSpaces(std::string_view text);

}  // namespace razized
