// SyncTERM's dialing directory, syncterm.lst: one INI section a board, written and read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"
#include "lists/list_export.h"

namespace razized {

// SyncTERM cuts a longer entry name when it reads the list.
inline constexpr size_t SYNCTERM_NAME_MAX = 30;

// The directory: a ';' comment line saying what wrote it and when, then every board that is
// not blank as a section named after it (printable ASCII, at most 30 characters, no '[', ']'
// or '|', unique in any case), with ConnectionType always (Telnet, or Modem for a phone
// number), Address, Port and a Comment that carries the other fields. The speed field is never
// written as BPSRate: SyncTERM would pace its output by it.
std::string writeSynctermList(const std::vector<BoardRecord>& boards, const ExportInfo& info);

// Reads a dialing directory (UTF-8 text). Each section is a board: its name, its address from
// Address and Port (a Modem entry's Address is its phone number; an entry of another kind than
// Telnet keeps its port, and its kind goes in the speed field), its details from a Comment as
// this writer makes it, or the whole Comment as a note. Other keys are ignored.
BoardsRead readSynctermList(std::string_view text);

}  // namespace razized
