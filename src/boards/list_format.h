// The list file's text format: ten lines a board, no header; parsing and changing it exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"

namespace razized {

// One record of the file: its bytes as they stand, and the board they hold.
struct ListRecord {
  std::string raw;  // every byte of its lines, line ends included
  BoardRecord board;
  BoardRecord whole;  // each field's whole line, however long: what the list's exports show
  int lines = 0;      // fewer than ten only for a ragged last record
};

// A list file as read: the boards in file order, and what is needed to write it back.
struct ListImage {
  std::vector<ListRecord> records;  // every record that is a board
  std::string tail;                 // a last run of fewer than ten empty lines: no board
  std::string lineEnd = "\n";       // the style of the file's first line end
};

// Parses list-file bytes. LF and CR LF both end a line; a last line without a line end is
// still a line. A record of ten lines is a board; a last record of fewer lines is a board
// when it holds any text. Each field keeps up to fieldInfo(field).keepLimit() characters of its
// line (to its first NUL) in board; the rest of a longer line is skipped there, and kept in
// whole.
ListImage parseListFile(std::string_view bytes);

// The boards of a list, in file order, each field its whole line (ListRecord::whole).
std::vector<BoardRecord> wholeBoards(const ListImage& image);

// The record's ten lines exactly as the file holds them, line ends taken off (a ragged last
// record's missing lines are empty): what a board put back must be, byte for byte.
BoardRecord recordLines(const ListRecord& record);

// The record that holds board, preferring position preferred (0-based) when it matches.
std::optional<size_t> findRecord(const ListImage& image, const BoardRecord& board,
                                 size_t preferred);

// Appends board as a new last record, in the file's line-end style. A ragged last record is
// first completed with empty lines, and a tail of empty lines dropped, so that every record
// stays ten lines long. An LF in a field, and a CR
// that ends one, are dropped, so that the board stays ten lines and reads back as written.
void appendRecord(ListImage& image, const BoardRecord& board);
// Puts board in at place at (0-based) of a list that has a record there, in the file's style.
void insertRecord(ListImage& image, const BoardRecord& board, size_t at);

// Replaces record index (0-based) with board, ten lines in the file's line-end style; every
// other record stays as it is, byte for byte.
void replaceRecord(ListImage& image, size_t index, const BoardRecord& board);

// The file's bytes: every record as it stood (added ones in the file's style), then the tail.
std::string serializeListFile(const ListImage& image);

}  // namespace razized
