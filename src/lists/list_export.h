// What the writers of the list formats share: when a file was written, and a board's details
// in words for the formats that have one free-text place for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "model/list_history.h"

namespace razized {

struct ExportInfo {
  std::string writtenAt;  // "2024-05-01 12:00 UTC"
  // For each board, in order, its origin where the history knows it; empty without a history.
  std::vector<std::optional<BoardOrigin>> origins = {};
  // One for each board, in list order, when the list has a history; empty when it has none, and
  // the formats then show no states.
  std::vector<BoardStanding> standings = {};
  // The BBS's name, UTF-8, for the formats that have a title (the web page); empty: razized's.
  std::string title = {};
  // The text table's width on a terminal; 0: every column whole.
  size_t width = 0;
};

// The standing of board index, or nullptr when there are none.
const BoardStanding* standingAt(const std::vector<BoardStanding>& standings, size_t index);

// A time as "2024-05-01 12:00" in the local zone, or with " UTC" in UTC; "2024-05-01T12:00:00Z"
// for machines.
std::string localMinute(int64_t at);
std::string utcMinute(int64_t at);
std::string isoUtc(int64_t at);

// The most characters of a field that an export writes: what an import keeps. A list line of
// any length (the file allows it) then makes no endless line in another program's file.
inline constexpr size_t EXPORT_FIELD_MAX = 80;

// A field's text for an export: its first EXPORT_FIELD_MAX characters, as UTF-8.
std::string exportField(const BoardRecord& board, int field);

// The fields a free-text comment carries, in its order: sysop, location, hours, nodes, speed,
// software. The notes follow them as they are.
inline constexpr int DETAIL_FIELDS[] = {FIELD_RIGHT2, FIELD_RIGHT3, FIELD_RIGHT4,
                                        FIELD_LEFT2,  FIELD_LEFT4,  FIELD_RIGHT1};

// "Sysop: Lamplighter", "Location: Harbor Bend", ... for each detail field with text, then each
// note with text; UTF-8. A note that begins with a label has a no-break space after the
// label's colon, so that applyDetails keeps it a note (an import reads the no-break space as a
// space).
std::vector<std::string> boardDetails(const BoardRecord& board);

// The board's details read back from text made of pieces joined by separator: a piece that
// starts with a detail field's label ("Sysop: ") sets that field, the others become the notes
// (the first note1, the rest note2). Text with no labelled piece is all note1. UTF-8 in, CP437
// into board.
void applyDetails(std::string_view text, std::string_view separator, BoardRecord& board);

// The name of a board as a dialing directory shows it: its name, or its address when it has
// none; UTF-8.
std::string entryName(const BoardRecord& board);

}  // namespace razized
