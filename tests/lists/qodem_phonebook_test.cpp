// The Qodem phone book, parsed back by a reader that follows Qodem's own rules: an entry ends
// at keybindings_filename, a notes block at a line that begins "END" over its own length.
#include "lists/qodem_phonebook.h"

#include <gtest/gtest.h>

#include <map>

#include "list_fixtures.h"
#include "model/board_text.h"

namespace razized {
namespace {

struct QodemEntry {
  std::map<std::string, std::string> keys;
  std::vector<std::string> notes;
  std::vector<std::string> order;  // keys as they came
};

std::string trimEnd(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// Lines outside an entry must be blank, '#' comments or "[entry]": anything written after
// keybindings_filename would be lost to Qodem, so it fails here.
std::vector<QodemEntry> parsePhonebook(const std::string& text) {
  enum { NONE, ENTRY, NOTES } state = NONE;
  std::vector<QodemEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? lf : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    if (state == NOTES) {
      std::string trimmed = trimEnd(line);
      if (!trimmed.empty() && std::string("END").compare(0, trimmed.size(), trimmed) == 0) {
        state = ENTRY;
      } else {
        entries.back().notes.push_back(line);
      }
      continue;
    }
    std::string trimmed = trimEnd(line);
    if (state == NONE) {
      if (trimmed.empty() || trimmed[0] == '#') continue;
      EXPECT_EQ(trimmed, "[entry]") << "a line outside any entry";
      entries.emplace_back();
      state = ENTRY;
      continue;
    }
    if (trimmed.empty()) continue;
    size_t equals = trimmed.find('=');
    EXPECT_NE(equals, std::string::npos) << trimmed;
    std::string key = trimmed.substr(0, equals);
    entries.back().keys[key] = trimmed.substr(equals + 1);
    entries.back().order.push_back(key);
    if (key == "notes") state = NOTES;
    if (key == "keybindings_filename") state = NONE;
  }
  EXPECT_EQ(state, NONE) << "the last entry did not end";
  return entries;
}

TEST(QodemPhonebook, EntriesParseBackAsQodemReadsThem) {
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"Midnight Foundry", "2", "forge.example:2323", "telnet", "Mystic", "Anvil",
             "Iron Falls", "22-06", "END", "E"}),
      board({"", "", "", "", "", "", "", "", "", ""}),  // blank: no entry
      board({"Caf\x82", "", "cafe.example"}),
  };
  std::string text = writeQodemPhonebook(boards, ExportInfo{"2024-05-01 12:00 UTC"});
  EXPECT_EQ(text.substr(0, text.find('\n')), "# Qodem Phonebook");
  EXPECT_NE(text.find("2024-05-01 12:00 UTC"), std::string::npos);
  std::vector<QodemEntry> entries = parsePhonebook(text);
  ASSERT_EQ(entries.size(), 3u) << text;
  for (const QodemEntry& entry : entries) {
    ASSERT_FALSE(entry.order.empty());
    EXPECT_EQ(entry.order.back(), "keybindings_filename");
    for (const char* key :
         {"name", "address", "port", "username", "password", "method", "emulation", "codepage"}) {
      EXPECT_TRUE(entry.keys.count(key)) << key;
    }
    EXPECT_EQ(entry.keys.at("emulation"), "ANSI");
    EXPECT_EQ(entry.keys.at("codepage"), "CP437");
  }
  EXPECT_EQ(entries[0].keys.at("method"), "MODEM");
  EXPECT_EQ(entries[0].keys.at("address"), "555-555-0142");
  EXPECT_EQ(entries[0].keys.at("port"), "");
  EXPECT_EQ(entries[0].notes,
            (std::vector<std::string>{"Sysop: Lamplighter", "Location: Harbor Bend", "Hours: 24h",
                                      "Nodes: 4", "Speed: 33600", "Software: Synchronet",
                                      "Large file base", "New callers validated within a day"}));
  EXPECT_EQ(entries[1].keys.at("method"), "TELNET");
  EXPECT_EQ(entries[1].keys.at("address"), "forge.example");
  EXPECT_EQ(entries[1].keys.at("port"), "2323");
  // Notes that Qodem would take for the end of the block keep a space in front.
  ASSERT_GE(entries[1].notes.size(), 2u);
  EXPECT_EQ(entries[1].notes[entries[1].notes.size() - 2], " END");
  EXPECT_EQ(entries[1].notes.back(), " E");
  EXPECT_EQ(entries[2].keys.at("name"), "Caf\u00e9");
  EXPECT_EQ(entries[2].keys.at("port"), "23");
  EXPECT_EQ(entries[2].notes.size(), 0u);
  EXPECT_EQ(entries[2].keys.count("notes"), 0u);
}

std::vector<BoardRecord> boardsOf(const BoardsRead& read) {
  std::vector<BoardRecord> boards;
  for (const SourceBoard& source : read.boards) boards.push_back(source.board);
  return boards;
}

TEST(QodemPhonebook, ExportThenImportGivesTheSameBoards) {
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"Midnight Foundry", "2", "forge.example:2323", "", "Mystic", "Anvil", "Iron Falls",
             "22-06", "END", "E"}),
      board({"Quiet Cove", "", "cove.example.net", "", "", "", "", "", "Sysop: away in May"}),
  };
  BoardsRead read = readQodemPhonebook(writeQodemPhonebook(boards, ExportInfo{"now"}));
  ASSERT_FALSE(read.error) << read.error->text();
  EXPECT_EQ(boardsOf(read), boards);
}

// A login in CP437 (0x86 is a-ring) is written as UTF-8, as every other text of the phone book
// is: a phone book is UTF-8 throughout.
TEST(QodemPhonebook, ALoginIsWrittenInUtf8) {
  std::vector<BoardRecord> boards = {
      board({"Fjord Line", "", "s\x86ren@fjord.example.org:2323", "", "", "", "", "", "", ""}),
  };
  std::string text = writeQodemPhonebook(boards, ExportInfo{"now"});
  EXPECT_TRUE(isValidUtf8(text));
  EXPECT_NE(text.find("username=s\xC3\xA5ren\n"), std::string::npos) << text;
}

// A phone book as Qodem itself keeps one: every key it writes, a password, a notes block and
// entries of other kinds than telnet.
TEST(QodemPhonebook, ReadsEveryEntryOfAPhoneBook) {
  std::string text =
      "# Qodem Phonebook\n#\n# comment\n\n"
      "[entry]\nname=Harbor Lights\naddress=harbor.example.org\nport=2323\nusername=\n"
      "password=\ntagged=false\ndoorway=default\nmethod=TELNET\nemulation=ANSI\n"
      "codepage=CP437\nquicklearn=false\nuse_modem_cfg=true\nnotes=<<<END\n"
      "Sysop: Keeper\nLocation: Portland, OR\nFriendly place\nEND\nscript_filename=\n"
      "keybindings_filename=\n"
      "\n[entry]\nname=Dial Me\naddress=555-555-0111\nport=\nmethod=MODEM\n"
      "keybindings_filename=\n"
      "\n[entry]\nname=Shell Haven\naddress=ssh.example.org\nport=2222\nusername=guest\n"
      "password=secret\nmethod=SSH\nkeybindings_filename=\n"
      "\n[entry]\nname=Default Telnet\naddress=plain.example.org\nport=23\n"
      "method=TELNET\nkeybindings_filename=\n";
  BoardsRead read = readQodemPhonebook(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 4u);
  EXPECT_EQ(read.boards[0].where, "line 5");
  EXPECT_EQ(read.boards[0].board, board({"Harbor Lights", "", "harbor.example.org:2323", "", "",
                                         "Keeper", "Portland, OR", "", "Friendly place", ""}));
  EXPECT_EQ(read.boards[1].board, board({"Dial Me", "", "555-555-0111"}));
  EXPECT_EQ(read.boards[2].board.fields[0], "Shell Haven");
  EXPECT_NE(read.boards[2].board.fields[2].find("ssh.example.org"), std::string::npos);
  for (const SourceBoard& source : read.boards) {
    for (const std::string& field : source.board.fields) {
      EXPECT_EQ(field.find("secret"), std::string::npos) << "a password is never kept";
    }
  }
  EXPECT_EQ(read.boards[3].board, board({"Default Telnet", "", "plain.example.org"}));
}

TEST(QodemPhonebook, WhatIsNoPhoneBookIsRefusedWithItsLine) {
  struct Case {
    const char* what;
    std::string text;
    size_t line;
  };
  const Case cases[] = {
      {"a line outside an entry", "[entry]\nname=A\nkeybindings_filename=\nstray text\n", 4},
      {"a line without =", "[entry]\nname=A\njust words\n", 3},
      {"a notes block that never ends", "[entry]\nname=A\nnotes=<<<END\nnote\n", 3},
      {"a syncterm.lst", "[Board]\nAddress=a.example\n", 1},
  };
  for (const Case& c : cases) {
    BoardsRead read = readQodemPhonebook(c.text);
    ASSERT_TRUE(read.error) << c.what;
    EXPECT_EQ(read.error->line, c.line) << c.what << ": " << read.error->text();
    EXPECT_TRUE(read.boards.empty()) << c.what;
  }
}

}  // namespace
}  // namespace razized
