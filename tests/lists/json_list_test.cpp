// The JSON list: a round trip of every field, its keys, what the reader takes and skips, and
// the bound on boards.
#include "lists/json_list.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "list_fixtures.h"

namespace razized {
namespace {

std::vector<BoardRecord> boardsOf(const BoardsRead& read) {
  std::vector<BoardRecord> boards;
  for (const SourceBoard& source : read.boards) boards.push_back(source.board);
  return boards;
}

TEST(JsonList, ExportThenImportGivesTheSameBoards) {
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"Caf\x82 \"Quotes\" & <tags>", "12", "[2001:db8::7]:2300", "telnet", "Mystic",
             "Back\\slash", "\xC9\xCD\xBB Tow\x94n", "22-06", "Note one", "Note two"}),
      board({"", "", "", "", "", "", "", "", "", ""}),  // the door's placeholder board
      board({"A Board With A Name Far Too Long For The Door", "", "long.example.org:2323"}),
  };
  std::string text = writeJsonList(boards);
  BoardsRead read = readJsonList(text);
  ASSERT_FALSE(read.error) << read.error->text() << "\n" << text;
  EXPECT_EQ(boardsOf(read), boards) << text;
}

TEST(JsonList, FieldsHavePlainNamesInFileOrder) {
  nlohmann::ordered_json list = nlohmann::ordered_json::parse(writeJsonList({fixtureListBoard()}));
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& item : list[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"name", "nodes", "address", "speed", "software", "sysop",
                                      "location", "hours", "note1", "note2", "protocol"}));
  EXPECT_EQ(list[0]["sysop"], "Lamplighter");
  EXPECT_EQ(list[0]["protocol"], "modem");
  EXPECT_EQ(writeJsonList({}), "[]\n");
}

TEST(JsonList, WhatTheHistoryKnowsFollowsTheFieldsAndIsSkippedOnImport) {
  std::vector<BoardRecord> boards = {
      fixtureListBoard(), board({"Neon Harbor", "2", "neon.example"}), board({"Unknown Origin"})};
  std::vector<std::optional<BoardOrigin>> origins = {
      BoardOrigin{1735732800, "Jane Doe", 3, false},  // 2025-01-01 12:00 UTC
      BoardOrigin{1735736461, "sysop", 0, true}, std::nullopt};
  std::string text = writeJsonList(boards, origins);
  nlohmann::ordered_json list = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(list.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& item : list[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "nodes", "address", "speed", "software",
                                            "sysop", "location", "hours", "note1", "note2",
                                            "protocol", "added", "added_by", "added_with"}));
  EXPECT_EQ(list[0]["added"], "2025-01-01T12:00:00Z");
  EXPECT_EQ(list[0]["added_by"], "Jane Doe");
  EXPECT_EQ(list[0]["added_with"], "door, node 3");
  EXPECT_EQ(list[1]["added"], "2025-01-01T13:01:01Z");
  EXPECT_EQ(list[1]["added_with"], "import");
  EXPECT_EQ(list[2].size(), 10u) << "a board the history does not know has no such keys";

  BoardsRead read = readJsonList(text);
  ASSERT_FALSE(read.error) << read.error->text();
  EXPECT_EQ(boardsOf(read), boards);
}

TEST(JsonList, ReaderTakesNumbersAndNullAndSkipsWhatItDoesNotKnow) {
  std::string text = R"([
    {"name": "Numbers", "nodes": 4, "speed": 33.6, "hours": null,
     "added": {"when": "2024-05-01", "by": ["sysop", {"deep": [[[]]]}]}, "Sysop": "Keeper"},
    {"NAME": "  Trimmed  ", "flag": true}
  ])";
  BoardsRead read = readJsonList(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 2u);
  EXPECT_EQ(read.boards[0].board,
            board({"Numbers", "4", "", "33.6", "", "Keeper", "", "", "", ""}));
  EXPECT_EQ(read.boards[1].board.fields[0], "Trimmed");
  EXPECT_EQ(read.boards[1].where, "entry 2");
}

// Lists that people and other programs write: other names for the fields, the host and port
// apart, the kind of connection, keys of their own.
TEST(JsonList, ReadsTheKeysPeopleWrite) {
  std::string text = R"([
    {"name": "Harbor Lights", "software": "Mystic", "host": "harbor.example.org", "port": 2323,
     "protocol": "telnet", "encoding": "cp437"},
    {"bbsName": "Quiet Cove", "address": "cove.example.net", "port": "23", "sysop": "Jo",
     "location": "Salem", "description": "Friendly"},
    {"title": "Shell Haven", "hostname": "ssh.example.org", "port": 2222, "type": "ssh",
     "notes": "Keys only", "id": 7},
    {"name": "Old Telnet Key", "telnet": "old.example.org:2300", "encoding": "utf-8"},
    {"name": "Linked", "url": "telnet://linked.example.org:2525/"},
    {"name": "No Address Here", "software": "Synchronet", "encoding": "cp437"},
    {"name": "Empty Address", "host": ""}
  ])";
  BoardsRead read = readJsonList(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 7u);
  EXPECT_EQ(read.boards[0].board,
            board({"Harbor Lights", "", "harbor.example.org:2323", "", "Mystic"}));
  EXPECT_EQ(read.boards[1].board, board({"Quiet Cove", "", "cove.example.net", "", "", "Jo",
                                         "Salem", "", "Friendly", ""}));
  EXPECT_EQ(read.boards[2].board.fields[0], "Shell Haven");
  EXPECT_NE(read.boards[2].board.fields[2].find("ssh.example.org"), std::string::npos);
  EXPECT_NE(read.boards[2].board.fields[2].find("2222"), std::string::npos);
  EXPECT_EQ(read.boards[2].board.fields[8], "Keys only");
  EXPECT_EQ(read.boards[3].board.fields[2], "old.example.org:2300");
  EXPECT_EQ(read.boards[4].board.fields[2], "linked.example.org:2525");
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(read.boards[i].refusal, "") << i;
  // No address to be found: refused, not imported blank.
  EXPECT_NE(read.boards[5].refusal.find("no address"), std::string::npos);
  EXPECT_EQ(read.boards[5].where, "entry 6");
  EXPECT_NE(read.boards[6].refusal.find("no address"), std::string::npos);
  // The keys skipped, named once.
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.notes[0], "Keys skipped: encoding (3 entries), id (1 entry)");
}

TEST(JsonList, TooManyBoardsAreRefused) {
  std::string text = "[";
  for (size_t i = 0; i <= IMPORT_MAX_BOARDS; ++i) text += i == 0 ? "{}" : ",{}";
  text += "]";
  BoardsRead read = readJsonList(text);
  ASSERT_TRUE(read.error);
  EXPECT_NE(read.error->message.find("more than"), std::string::npos);
}

}  // namespace
}  // namespace razized
