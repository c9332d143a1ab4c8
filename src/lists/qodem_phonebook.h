// Qodem's phone book: one [entry] a board, written for callers who dial with Qodem, and read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"
#include "lists/list_export.h"

namespace razized {

// "# Qodem Phonebook", a comment saying what wrote it and when, then every board that is not
// blank as an entry: name, address, port, empty username and password, method TELNET (MODEM
// for a phone number), emulation ANSI, codepage CP437, the other fields as notes in a
// notes=<<<END ... END block, and keybindings_filename= last, where Qodem's reader ends an
// entry.
std::string writeQodemPhonebook(const std::vector<BoardRecord>& boards, const ExportInfo& info);

// Reads a phone book (UTF-8 text) as Qodem does: an entry begins at "[entry]" and ends at its
// keybindings_filename line; a notes block runs from "notes=<<<END" to a line that, trailing
// spaces taken off, begins "END" over its own length. Each entry is a board: its name, its
// address from address, port and method (MODEM: the number as it is), its details from the
// notes as this writer makes them. The password is never kept; other keys are ignored. A line
// outside an entry that is not blank, a '#' comment or "[entry]" is refused with its line.
BoardsRead readQodemPhonebook(std::string_view text);

}  // namespace razized
