// Lists the tests write: a small Telnet BBS Guide CSV with the cases a real one has, and a
// board helper.
#pragma once

#include <initializer_list>
#include <string>

#include "boards/board_table.h"

namespace razized {

// Quoted commas, empty ports, a phone-only board, a board that duplicates one of the list
// (by name) and one that duplicates an earlier row (by address, in another case), an over-long
// name, a row without a name, and the guide's header with a space after each comma.
inline const std::string TBG_FIXTURE =
    "bbsName, bbsSysop, newLogin, TelnetAddress, bbsPort, sshPort, WebAddress, location, "
    "Modem, software\r\n"
    "Harbor Lights BBS, Keeper, NEW, harbor.example.org, 2323, 22, https://harbor.example.org, "
    "\"Portland, OR, USA\", , Mystic\r\n"
    "Quiet Cove, \"Smith, Jo\", , cove.example.net, , , , Salem, , Synchronet\r\n"
    "Dial-Up Den, Old Timer, , , , , , \"Bend, OR\", 555-555-0199, Wildcat!\r\n"
    "Copper Lantern BBS, Lamplighter, , lantern.example.com, 23, , , Harbor Bend, , "
    "Synchronet\r\n"
    "A Board With A Name Far Too Long For The Door, Verbose, guest, long.example.org, 23, , "
    "www.long.example.org, Nowhere, , ENiGMA\r\n"
    ", Nobody, , noname.example.org, 23, , , , , Mystic\r\n"
    "Harbor Twin, Twin, , HARBOR.Example.ORG, 2323, , , Portland, , Mystic\r\n";

// The list the fixture is planned into: one board, "The Copper Lantern".
inline BoardRecord fixtureListBoard() {
  return BoardRecord{{"The Copper Lantern", "4", "555-555-0142", "33600", "Synchronet",
                      "Lamplighter", "Harbor Bend", "24h", "Large file base",
                      "New callers validated within a day"}};
}

inline BoardRecord board(std::initializer_list<const char*> texts) {
  BoardRecord record;
  size_t i = 0;
  for (const char* text : texts) record.fields[i++] = text;
  return record;
}

}  // namespace razized
