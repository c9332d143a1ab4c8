// The Telnet BBS Guide's bbslist.csv: read (any column order) and written (its own header).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"

namespace razized {

enum TbgColumn {
  TBG_NAME,
  TBG_SYSOP,
  TBG_NEW_LOGIN,
  TBG_TELNET_ADDRESS,
  TBG_PORT,
  TBG_SSH_PORT,
  TBG_WEB_ADDRESS,
  TBG_LOCATION,
  TBG_MODEM,
  TBG_SOFTWARE,
  TBG_COLUMN_COUNT
};

// The guide's column names, in the order of its header.
inline constexpr const char* TBG_COLUMNS[TBG_COLUMN_COUNT] = {
    "bbsName", "bbsSysop",   "newLogin", "TelnetAddress", "bbsPort",
    "sshPort", "WebAddress", "location", "Modem",         "software"};

// The prefix of the note that carries a board's new-user login.
inline constexpr std::string_view NEW_USERS_NOTE = "New users: ";
// The prefix of the note that carries the SSH port of a board reached by telnet too.
inline constexpr std::string_view SSH_PORT_NOTE = "SSH port: ";

// One row of the guide, by column, in UTF-8.
using TbgRow = std::array<std::string, TBG_COLUMN_COUNT>;

// The header line the writer puts first: the column names, comma-separated.
std::string tbgHeader();

// The board a row describes, in CP437: name, sysop, location and software from their columns;
// the address from TelnetAddress with ":port" when bbsPort is a port other than 23, an SSH
// board on sshPort when the row has that and no bbsPort, else the Modem number; the web
// address, "New users: <login>" and, for a board with both ports, "SSH port: <port>" as the
// notes, in that order (the second note holding the rest, joined by "; "). What reading the
// address mended, and why the row is refused for its address, go to cleanUps and refusal when
// given.
BoardRecord boardFromTbg(const TbgRow& row, std::vector<std::string>* cleanUps = nullptr,
                         std::string* refusal = nullptr);
// The row for a board: the mapping back. A phone number goes to Modem; an SSH board's port to
// sshPort; a note (or a piece of one between "; ") that is a web address to WebAddress, a
// "New users: " one to newLogin, an "SSH port: " one to sshPort. Nodes, speed, hours and other
// notes have no column in the guide.
TbgRow tbgFromBoard(const BoardRecord& board);

// A cell as written: text that a spreadsheet would take for a formula (it begins with '=',
// '+', '-', '@', a tab or a CR, perhaps after apostrophes) gets an apostrophe in front; and
// as read, that apostrophe taken off again.
std::string spreadsheetSafe(std::string_view text);
std::string spreadsheetText(std::string_view cell);

// Reads the guide's CSV (UTF-8 text). Header names are matched trimmed and in any case; other
// columns are ignored; a file without a bbsName column is refused.
BoardsRead readTbgCsv(std::string_view text);

// Every board that is not blank, one row each, after the header: RFC 4180, a field quoted only
// when it holds a comma, a quote or a line end; CR LF line ends.
std::string writeTbgCsv(const std::vector<BoardRecord>& boards);

}  // namespace razized
