// Every kind of board through every format that is read and written: each export says the
// kind in its own way (ConnectionType, method, sshPort, protocol), and each reader takes it
// back, with the port and the login.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "list_fixtures.h"
#include "lists/formats.h"
#include "lists/tbg_csv.h"

namespace razized {
namespace {

// The address field of a board of each kind, as the list keeps it.
const std::vector<BoardRecord> KIND_BOARDS = {
    board({"Plain Telnet", "", "telnet.example.org", "", "Mystic", "Keeper"}),
    board({"Telnet Elsewhere", "", "telnet2.example.org:2323"}),
    board({"Shell Haven", "", "ssh://shell.example.org", "", "Synchronet"}),
    board({"Shell Port", "", "ssh://guest@shell2.example.org:2222"}),
    board({"Remote Login", "", "rlogin://rl.example.org"}),
    board({"Raw Socket", "", "raw://raw.example.org:6400"}),
    board({"Dial Me", "", "555-555-0111"}),
};

std::vector<BoardRecord> roundTrip(Format format, const std::vector<BoardRecord>& boards) {
  BoardsRead read = readBoards(format, writeBoards(format, boards, ExportInfo{"now"}));
  EXPECT_FALSE(read.error) << read.error->text();
  std::vector<BoardRecord> back;
  for (const SourceBoard& source : read.boards) back.push_back(source.board);
  return back;
}

TEST(Kinds, EveryFormatKeepsTheKindPortAndLogin) {
  for (Format format : {Format::Syncterm, Format::Qodem, Format::Json, Format::Dat}) {
    if (format == Format::Dat) continue;  // RAZIZED.DAT keeps its lines as they are
    SCOPED_TRACE(formatInfo(format).title);
    EXPECT_EQ(roundTrip(format, KIND_BOARDS), KIND_BOARDS);
  }
  // The guide's CSV has no column for a login; the rest comes back.
  SCOPED_TRACE("csv");
  std::vector<BoardRecord> back = roundTrip(Format::TbgCsv, KIND_BOARDS);
  ASSERT_EQ(back.size(), KIND_BOARDS.size());
  for (size_t i = 0; i < back.size(); ++i) {
    std::string expected = KIND_BOARDS[i].fields[2];
    if (i == 3) expected = "ssh://shell2.example.org:2222";
    EXPECT_EQ(back[i].fields[2], expected) << i;
    EXPECT_EQ(back[i].fields[0], KIND_BOARDS[i].fields[0]);
  }
}

TEST(Kinds, EachExportSaysTheKindItsOwnWay) {
  ExportInfo when{"now"};
  std::string syncterm = writeBoards(Format::Syncterm, KIND_BOARDS, when);
  for (const char* part :
       {"[Shell Haven]\nConnectionType=SSH\nAddress=shell.example.org\nPort=22\n",
        "[Shell Port]\nConnectionType=SSH\nAddress=shell2.example.org\nPort=2222\n"
        "UserName=guest\n",
        "[Remote Login]\nConnectionType=RLogin\nAddress=rl.example.org\nPort=513\n",
        "[Raw Socket]\nConnectionType=Raw\nAddress=raw.example.org\nPort=6400\n",
        "[Telnet Elsewhere]\nConnectionType=Telnet\nAddress=telnet2.example.org\nPort=2323\n"}) {
    EXPECT_NE(syncterm.find(part), std::string::npos) << part << "\n" << syncterm;
  }
  std::string qodem = writeBoards(Format::Qodem, KIND_BOARDS, when);
  for (const char* part :
       {"name=Shell Port\naddress=shell2.example.org\nport=2222\nusername=guest\npassword=\n"
        "method=SSH\n",
        "name=Remote Login\naddress=rl.example.org\nport=513\nusername=\npassword=\n"
        "method=RLOGIN\n",
        "name=Raw Socket\naddress=raw.example.org\nport=6400\nusername=\npassword=\n"
        "method=SOCKET\n"}) {
    EXPECT_NE(qodem.find(part), std::string::npos) << part << "\n" << qodem;
  }
  nlohmann::json json = nlohmann::json::parse(writeBoards(Format::Json, KIND_BOARDS, when));
  const char* protocols[] = {"telnet", "telnet", "ssh", "ssh", "rlogin", "raw", "modem"};
  for (size_t i = 0; i < KIND_BOARDS.size(); ++i) EXPECT_EQ(json[i]["protocol"], protocols[i]);
  TbgRow shell = tbgFromBoard(KIND_BOARDS[2]);
  EXPECT_EQ(shell[TBG_TELNET_ADDRESS], "shell.example.org");
  EXPECT_EQ(shell[TBG_PORT], "");
  EXPECT_EQ(shell[TBG_SSH_PORT], "22");
  // RLogin and raw have no column in the guide: their address goes whole, never as telnet.
  TbgRow rlogin = tbgFromBoard(KIND_BOARDS[4]);
  EXPECT_EQ(rlogin[TBG_TELNET_ADDRESS], "rlogin://rl.example.org");
  EXPECT_EQ(rlogin[TBG_PORT], "");
}

// A SyncTERM user's own dialing directory: SSH, RLogin and Raw entries, the keys SyncTERM
// writes for a login, a password and when the entry was added.
TEST(Kinds, ASynctermUsersDirectoryKeepsEveryKindAndNoPassword) {
  std::string text =
      "[Shell Haven]\n"
      "\tConnectionType=SSH\n\tAddress=shell.example.org\n\tPort=2222\n"
      "\tUserName=guest\n\tPassword=hunter2\n\tAdded=1700000000\n"
      "[Old Style SSH]\n\tAddress=nokind.example.org\n"  // no ConnectionType: SSH
      "[Remote Login]\n\tConnectionType=RLogin\n\tAddress=rl.example.org\n\tUserName=me\n"
      "[Raw Socket]\n\tConnectionType=Raw\n\tAddress=raw.example.org\n\tPort=6400\n"
      "[Telnet Board]\n\tConnectionType=Telnet\n\tAddress=telnet.example.org\n\tPort=23\n";
  BoardsRead read = readBoards(Format::Syncterm, text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 5u);
  const char* addresses[] = {"ssh://guest@shell.example.org:2222", "ssh://nokind.example.org",
                             "rlogin://me@rl.example.org", "raw://raw.example.org:6400",
                             "telnet.example.org"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(read.boards[i].board.fields[2], addresses[i]) << i;
    EXPECT_EQ(read.boards[i].board.fields[3], "") << "the speed field keeps no kind";
    for (const std::string& field : read.boards[i].board.fields) {
      EXPECT_EQ(field.find("hunter2"), std::string::npos) << "a password is never kept";
    }
  }
}

}  // namespace
}  // namespace razized
