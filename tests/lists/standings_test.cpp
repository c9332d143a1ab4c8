// The boards' states in the exports that show them: text, JSON and HTML show each board's state
// and its last answer when the list has a history, and exactly what they showed before when it
// has none.
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>

#include "list_fixtures.h"
#include "lists/formats.h"
#include "lists/json_list.h"
#include "time_zone.h"

namespace razized {
namespace {

constexpr int64_t NOON = 1'714'564'800;  // 2024-05-01 12:00 UTC

class StandingsTest : public ::testing::Test {
 protected:
  ScopedTimeZone utc{"UTC"};
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"Dead Line", "1", "dead.example.org:2323"}),
      board({"Dial Den", "1", "555-555-0142"}),
  };
  ExportInfo withStates{"2024-05-01 12:00 UTC",
                        {{"up", NOON}, {"gone", NOON - 40 * 86400}, {"not checked", {}}}};
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(StandingsTest, TheTextTableHasAStateAndLastAnswerColumn) {
  std::vector<std::string> lines = linesOf(writeBoards(Format::Text, boards, withStates));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("#  State        Last answer       Board name", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("1  up           2024-05-01 12:00  The Copper Lantern", 0), 0u)
      << lines[2];
  EXPECT_EQ(lines[3].rfind("2  gone         2024-03-22 12:00  Dead Line", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("3  not checked                    Dial Den", 0), 0u) << lines[4];
}

TEST_F(StandingsTest, JsonHasStateAndLastAnswerAndStillReadsBack) {
  std::string text = writeBoards(Format::Json, boards, withStates);
  nlohmann::json list = nlohmann::json::parse(text);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["state"], "up");
  EXPECT_EQ(list[0]["last_answer"], "2024-05-01T12:00:00Z");
  EXPECT_EQ(list[1]["state"], "gone");
  EXPECT_EQ(list[1]["last_answer"], "2024-03-22T12:00:00Z");
  EXPECT_EQ(list[2]["state"], "not checked");
  EXPECT_TRUE(list[2]["last_answer"].is_null());
  BoardsRead read = readBoards(Format::Json, text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), boards.size());
  for (size_t i = 0; i < boards.size(); ++i) EXPECT_EQ(read.boards[i].board, boards[i]);
}

TEST_F(StandingsTest, TheWebPageShowsStatesBesideTheAddress) {
  std::string page = writeBoards(Format::Html, boards, withStates);
  EXPECT_NE(page.find("<th scope=\"col\">Phone/telnet</th><th scope=\"col\">State</th>"
                      "<th scope=\"col\">Last answer</th>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("dead.example.org:2323</a></td><td class=\"short\" data-label=\"State\">"
                      "gone</td><td class=\"short\" data-label=\"Last answer\">2024-03-22 12:00 "
                      "UTC</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("data-label=\"State\">not checked</td><td class=\"short\" "
                      "data-label=\"Last answer\"></td>"),
            std::string::npos);
}

TEST_F(StandingsTest, WithoutAHistoryEveryFormatIsAsBefore) {
  ExportInfo plain{"2024-05-01 12:00 UTC"};
  EXPECT_EQ(writeBoards(Format::Json, boards, plain), writeJsonList(boards));
  for (Format format : {Format::Text, Format::Json, Format::Html}) {
    std::string text = writeBoards(format, boards, plain);
    EXPECT_EQ(text.find("State"), std::string::npos) << text;
    EXPECT_EQ(text.find("state"), std::string::npos) << text;
    EXPECT_EQ(text.find("2024-03-22"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace razized
