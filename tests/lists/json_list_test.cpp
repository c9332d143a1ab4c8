// The JSON list: a round trip of every field, what the reader takes and skips, and files that
// are refused with their line and column.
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
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "nodes", "address", "speed", "software",
                                            "sysop", "location", "hours", "note1", "note2"}));
  EXPECT_EQ(list[0]["sysop"], "Lamplighter");
  EXPECT_EQ(writeJsonList({}), "[]\n");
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

struct BadJsonCase {
  const char* what;
  std::string text;
  size_t line;
  size_t column;
  const char* says;
};

class BadJson : public ::testing::TestWithParam<BadJsonCase> {};

TEST_P(BadJson, IsRefusedAtItsLineAndColumn) {
  const BadJsonCase& c = GetParam();
  BoardsRead read = readJsonList(c.text);
  ASSERT_TRUE(read.error) << c.what;
  EXPECT_TRUE(read.boards.empty());
  EXPECT_EQ(read.error->line, c.line) << read.error->text();
  EXPECT_EQ(read.error->column, c.column) << read.error->text();
  EXPECT_NE(read.error->message.find(c.says), std::string::npos) << read.error->text();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadJson,
    ::testing::Values(
        BadJsonCase{"object_not_array", "{\"name\": \"x\"}", 1, 1, "must be an array"},
        BadJsonCase{"text_not_array", "\n  \"boards\"", 2, 10, "must be an array"},
        // A number is known where the parser has read past it.
        BadJsonCase{"entry_not_object", "[{\"name\": \"a\"},\n 7]", 2, 3, "entry 2 is not"},
        BadJsonCase{"nested_entry", "[[{\"name\": \"a\"}]]", 1, 2, "entry 1 is not"},
        BadJsonCase{"field_is_object", "[{\"name\":\n  {\"first\": \"a\"}}]", 2, 3,
                    "\"name\" must be text"},
        BadJsonCase{"field_is_bool", "[{\"nodes\": false}]", 1, 16, "\"nodes\" must be text"},
        BadJsonCase{"trailing_comma", "[{\"name\": \"a\"},\n]", 2, 1, "not valid JSON"},
        BadJsonCase{"cut_off", "[{\"name\": \"a\"", 1, 14, "not valid JSON"},
        BadJsonCase{"bad_utf8", "[{\"name\": \"\xC3\x28\"}]", 1, 13, "not valid JSON"},
        BadJsonCase{"empty", "", 1, 1, "not valid JSON"},
        BadJsonCase{"binary", std::string("[\0]", 3), 1, 2, "binary"}),
    [](const ::testing::TestParamInfo<BadJsonCase>& param) { return param.param.what; });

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
