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

// One row of the guide, by column, in UTF-8.
using TbgRow = std::array<std::string, TBG_COLUMN_COUNT>;

// The header line the writer puts first: the column names with a space after each comma.
std::string tbgHeader();

// The board a row describes, in CP437: name, sysop, location and software from their columns;
// the address from TelnetAddress with ":port" when bbsPort is a port other than 23, else the
// Modem number; the web address and "New users: <login>" as the notes, in that order.
BoardRecord boardFromTbg(const TbgRow& row);
// The row for a board: the mapping back. A phone number goes to Modem; a note that is a web
// address to WebAddress, a "New users: " note to newLogin. Nodes, speed, hours and other notes
// have no column in the guide.
TbgRow tbgFromBoard(const BoardRecord& board);

// Reads the guide's CSV (UTF-8 text). Header names are matched trimmed and in any case; other
// columns are ignored; a file without a bbsName column is refused.
BoardsRead readTbgCsv(std::string_view text);

// Every board that is not blank, one row each, after the header; CR LF line ends.
std::string writeTbgCsv(const std::vector<BoardRecord>& boards);

}  // namespace razized
