// Qodem's phone book: one [entry] a board, written for callers who dial with Qodem.
#pragma once

#include <string>
#include <vector>

#include "boards/board_table.h"
#include "lists/list_export.h"

namespace razized {

// "# Qodem Phonebook", a comment saying what wrote it and when, then every board that is not
// blank as an entry: name, address, port, empty username and password, method TELNET (MODEM
// for a phone number), emulation ANSI, codepage CP437, the other fields as notes in a
// notes=<<<END ... END block, and keybindings_filename= last, where Qodem's reader ends an
// entry.
std::string writeQodemPhonebook(const std::vector<BoardRecord>& boards, const ExportInfo& info);

}  // namespace razized
