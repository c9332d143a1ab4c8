// syncterm.lst: what is written, parsed back by a small INI reader of the test's own and
// checked against SyncTERM's rules; what is read from lists SyncTERM users have.
#include "lists/syncterm_list.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "list_fixtures.h"
#include "model/board_text.h"

namespace razized {
namespace {

struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;  // in file order
  std::string get(const std::string& key) const {
    for (const auto& [k, v] : keys) {
      if (k == key) return v;
    }
    return "";
  }
  bool has(const std::string& key) const {
    for (const auto& entry : keys) {
      if (entry.first == key) return true;
    }
    return false;
  }
};

// Sections and Key=Value lines; any other line that is not blank or a ';' comment fails.
std::vector<IniSection> parseIni(const std::string& text) {
  std::vector<IniSection> sections;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? lf : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      EXPECT_EQ(line.back(), ']') << line;
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    EXPECT_FALSE(sections.empty()) << line;
    if (equals == std::string::npos || sections.empty()) continue;
    sections.back().keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return sections;
}

const ExportInfo WHEN{"2024-05-01 12:00 UTC"};

TEST(SynctermList, WrittenListKeepsSynctermsRules) {
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"An Extremely Long Board Name, Part One", "", "one.example.org:2323"}),
      board({"An Extremely Long Board Name, Part Two", "", "two.example.org"}),
      board({"Pipes | and [brackets]", "", "pipes.example.org", "38400"}),
      board({"CASE", "", "upper.example.org"}),
      board({"case", "", "lower.example.org"}),
      board({"Caf\x82 \xE1 \xB0\xB1", "", "cafe.example.org"}),
      board({"", "", "nameless.example.org"}),
      board({"", "", "", "", "", "", "", "", "", ""}),  // blank: not an entry
      board({"No Address", "", "", "", "Maximus"}),
  };
  std::string text = writeSynctermList(boards, WHEN);
  std::string firstLine = text.substr(0, text.find('\n'));
  EXPECT_EQ(firstLine.substr(0, 2), "; ");
  EXPECT_NE(firstLine.find("razized"), std::string::npos);
  EXPECT_NE(firstLine.find(WHEN.writtenAt), std::string::npos);
  EXPECT_EQ(text.find("BPSRate"), std::string::npos);

  std::vector<IniSection> sections = parseIni(text);
  ASSERT_EQ(sections.size(), 9u) << text;
  std::set<std::string> names;
  for (const IniSection& section : sections) {
    SCOPED_TRACE(section.name);
    EXPECT_FALSE(section.name.empty());
    EXPECT_LE(section.name.size(), SYNCTERM_NAME_MAX);
    EXPECT_EQ(section.name.find_first_of("|[]"), std::string::npos);
    for (char c : section.name) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << section.name;
    EXPECT_TRUE(names.insert(lowerAscii(section.name)).second) << "not unique in any case";
    ASSERT_TRUE(section.has("ConnectionType"));
    EXPECT_EQ(section.keys.front().first, "ConnectionType");
    EXPECT_FALSE(section.has("BPSRate"));
  }
  EXPECT_EQ(sections[0].name, "The Copper Lantern");
  EXPECT_EQ(sections[0].get("ConnectionType"), "Modem");
  EXPECT_EQ(sections[0].get("Address"), "555-555-0142");
  EXPECT_FALSE(sections[0].has("Port"));
  EXPECT_EQ(sections[0].get("Comment"),
            "Sysop: Lamplighter; Location: Harbor Bend; Hours: 24h; Nodes: 4; Speed: 33600; "
            "Software: Synchronet; Large file base; New callers validated within a day");
  EXPECT_EQ(sections[1].name, "An Extremely Long Board Name,");
  EXPECT_EQ(sections[1].get("ConnectionType"), "Telnet");
  EXPECT_EQ(sections[1].get("Address"), "one.example.org");
  EXPECT_EQ(sections[1].get("Port"), "2323");
  EXPECT_EQ(sections[2].name, "An Extremely Long Board Na (2)");
  EXPECT_EQ(sections[2].get("Port"), "23");
  EXPECT_EQ(sections[3].name, "Pipes / and (brackets)");
  EXPECT_EQ(sections[3].get("Comment"), "Speed: 38400");
  EXPECT_EQ(sections[5].name, "case (2)");
  EXPECT_EQ(sections[6].name, "Cafe ss ??");
  EXPECT_EQ(sections[7].name, "nameless.example.org");
  EXPECT_EQ(sections[8].get("ConnectionType"), "Telnet");
  EXPECT_FALSE(sections[8].has("Address"));
}

TEST(SynctermList, ExportThenImportGivesTheSameBoards) {
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"Midnight Foundry", "2", "forge.example:2323", "telnet", "Mystic", "Anvil",
             "Iron Falls", "22-06", "Door games", ""}),
      board({"Quiet Cove", "", "cove.example.net", "", "", "", "", "", "", ""}),
  };
  BoardsRead read = readSynctermList(writeSynctermList(boards, WHEN));
  ASSERT_FALSE(read.error) << read.error->text();
  std::vector<BoardRecord> back;
  for (const SourceBoard& source : read.boards) back.push_back(source.board);
  EXPECT_EQ(back, boards);
}

// Text that looks like the comment's own "; Label: " pieces stays in its field.
TEST(SynctermList, AFieldsTextNeverMovesIntoAnotherField) {
  std::vector<BoardRecord> boards = {
      board({"Tricky", "", "tricky.example.org", "", "Mystic; Hours: never",
             "Anvil; Location: Mars", "Iron Falls", "", "Sysop: away until May",
             "Notes; Nodes: 99"}),
      board({"Plain Notes", "", "plain.example.org", "", "", "Keeper", "", "", "one; two", ""}),
  };
  std::string text = writeSynctermList(boards, WHEN);
  BoardsRead read = readSynctermList(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 2u);
  EXPECT_EQ(read.boards[0].board, boards[0]) << text;
  EXPECT_EQ(read.boards[1].board, boards[1]) << text;
}

TEST(SynctermList, ReadsTheEntriesOfAUsersList) {
  std::string text =
      "; my dialing directory\r\n"
      "Stray=before any section\r\n"
      "[Black Flag]\r\n"
      "\tConnectionType=Telnet\r\n"
      "\tAddress = blackflag.example.org \r\n"
      "\tPort=2323\r\n"
      "\tComment=Great art boards; open every night\r\n"
      "\tBPSRate=2400\r\n"
      "\tScreenMode=80x25\r\n"
      "\r\n"
      "[Secure Shell Board]\r\n"
      "Address=ssh.example.org\r\n"  // no ConnectionType: SyncTERM takes it for SSH
      "[RLogin Place]\r\n"
      "ConnectionType=RLogin\r\n"
      "Address=rlogin.example.org\r\n"
      "[Dial Me]\r\n"
      "ConnectionType=Modem\r\n"
      "Address=555-555-0111\r\n"
      "[Quoted]\r\n"
      "ConnectionType=Telnet\r\n"
      "Address=quoted.example.org\r\n"
      "Comment:\"  \\\"Spaced\\\"\\tout \\x41 \"\r\n";
  BoardsRead read = readSynctermList(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 5u);
  EXPECT_EQ(read.boards[0].where, "line 3");
  EXPECT_EQ(read.boards[0].board, board({"Black Flag", "", "blackflag.example.org:2323", "", "", "",
                                         "", "", "Great art boards; open every night", ""}));
  EXPECT_EQ(read.boards[1].board, board({"Secure Shell Board", "", "ssh://ssh.example.org"}));
  EXPECT_EQ(read.boards[2].board, board({"RLogin Place", "", "rlogin://rlogin.example.org"}));
  EXPECT_EQ(read.boards[3].board, board({"Dial Me", "", "555-555-0111"}));
  EXPECT_EQ(read.boards[4].board.fields[8], "\"Spaced\" out A");
}

// A user's directory with every kind of board, a login and a password: each kind and port is
// kept in the address field, the login with it, the password nowhere; and written back, each
// entry has its ConnectionType, Port and UserName again.
TEST(SynctermList, EveryKindOfBoardGoesInAndOut) {
  std::string text =
      "[Shell Gate]\r\nConnectionType=SSH\r\nAddress=gate.example.org\r\nPort=2222\r\n"
      "UserName=new\r\nPassword=secret\r\nAdded=2024-01-01\r\n"
      "[Plain Shell]\r\nConnectionType=SSHNA\r\nAddress=plain.example.org\r\n"
      "[Old Login]\r\nConnectionType=RLogin\r\nAddress=old.example.org:\r\nPort=5513\r\n"
      "[Raw Door]\r\nConnectionType=Raw\r\nAddress=raw.example.org\r\nPort=6400\r\n"
      "[Telnet Too]\r\nConnectionType=Telnet\r\nAddress=telnet.example.org\r\nPort=23\r\n";
  BoardsRead read = readSynctermList(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 5u);
  const char* lines[] = {"ssh://new@gate.example.org:2222", "ssh://plain.example.org",
                         "rlogin://old.example.org:5513", "raw://raw.example.org:6400",
                         "telnet.example.org"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(read.boards[i].board.fields[2], lines[i]) << i;
    EXPECT_EQ(read.boards[i].board.fields[3], "") << i;
    for (const std::string& field : read.boards[i].board.fields) {
      EXPECT_EQ(field.find("secret"), std::string::npos);
    }
  }
  EXPECT_EQ(read.boards[0].cleanUps, (std::vector<std::string>{"password dropped"}));
  EXPECT_EQ(read.boards[2].cleanUps, (std::vector<std::string>{"trailing ':' dropped"}));

  std::vector<BoardRecord> boards;
  for (const SourceBoard& source : read.boards) boards.push_back(source.board);
  std::string written = writeSynctermList(boards, WHEN);
  for (const char* entry :
       {"[Shell Gate]\nConnectionType=SSH\nAddress=gate.example.org\nPort=2222\nUserName=new\n",
        "[Plain Shell]\nConnectionType=SSH\nAddress=plain.example.org\nPort=22\n",
        "[Old Login]\nConnectionType=RLogin\nAddress=old.example.org\nPort=5513\n",
        "[Raw Door]\nConnectionType=Raw\nAddress=raw.example.org\nPort=6400\n",
        "[Telnet Too]\nConnectionType=Telnet\nAddress=telnet.example.org\nPort=23\n"}) {
    EXPECT_NE(written.find(entry), std::string::npos) << entry << "\nin\n" << written;
  }
  BoardsRead back = readSynctermList(written);
  ASSERT_FALSE(back.error) << back.error->text();
  ASSERT_EQ(back.boards.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(back.boards[i].board.fields[2], lines[i]) << i;
}

// A list an earlier import wrote, with the kind in the speed field, is written with that kind.
TEST(SynctermList, AnEarlierImportsSpeedWordIsTheKind) {
  std::string written =
      writeSynctermList({board({"Old Shell", "", "shell.example.org:22", "SSH"}),
                         board({"Old Login", "", "login.example.org:513", "RLogin"})},
                        WHEN);
  EXPECT_NE(written.find("ConnectionType=SSH\nAddress=shell.example.org\nPort=22\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("ConnectionType=RLogin\nAddress=login.example.org\nPort=513\n"),
            std::string::npos)
      << written;
}

}  // namespace
}  // namespace razized
