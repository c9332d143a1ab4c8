// The Telnet BBS Guide CSV: a fixture planned into a list field by field, the mapping both
// ways, a round trip, the guide's quoting, and the bound on rows.
#include "lists/tbg_csv.h"

#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "lists/import_plan.h"

namespace razized {
namespace {

struct PlannedBoard {
  const char* where;
  PlanAction action;
  int number;
  BoardRecord board;
};

TEST(TbgCsv, FixtureIsPlannedFieldByField) {
  BoardsRead read = readTbgCsv(TBG_FIXTURE);
  ASSERT_FALSE(read.error) << read.error->text();
  ImportPlan plan = planImport({fixtureListBoard()}, read.boards);
  const std::vector<PlannedBoard> expected = {
      {"line 2", PlanAction::Add, 2,
       board({"Harbor Lights BBS", "", "harbor.example.org:2323", "", "Mystic", "Keeper",
              "Portland, OR, USA", "", "https://harbor.example.org", "New users: NEW"})},
      {"line 3", PlanAction::Add, 3,
       board({"Quiet Cove", "", "cove.example.net", "", "Synchronet", "Smith, Jo", "Salem", "", "",
              ""})},
      {"line 4", PlanAction::Add, 4,
       board({"Dial-Up Den", "", "555-555-0199", "", "Wildcat!", "Old Timer", "Bend, OR", "", "",
              ""})},
      {"line 5", PlanAction::Duplicate, 1,
       board({"Copper Lantern BBS", "", "lantern.example.com", "", "Synchronet", "Lamplighter",
              "Harbor Bend", "", "", ""})},
      {"line 6", PlanAction::Add, 5,
       board({"A Board With A Name Far Too Long For The Door", "", "long.example.org", "", "ENiGMA",
              "Verbose", "Nowhere", "", "www.long.example.org", "New users: guest"})},
      {"line 7", PlanAction::NoName, 0,
       board({"", "", "noname.example.org", "", "Mystic", "Nobody", "", "", "", ""})},
      {"line 8", PlanAction::Duplicate, 2,
       board({"Harbor Twin", "", "HARBOR.Example.ORG:2323", "", "Mystic", "Twin", "Portland", "",
              "", ""})},
  };
  ASSERT_EQ(plan.steps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const PlanStep& step = plan.steps[i];
    SCOPED_TRACE(expected[i].where);
    EXPECT_EQ(step.source.where, expected[i].where);
    EXPECT_EQ(step.action, expected[i].action);
    EXPECT_EQ(step.number, expected[i].number);
    for (int f = 0; f < FIELD_COUNT; ++f) {
      EXPECT_EQ(step.source.board.fields[f], expected[i].board.fields[f]) << "field " << f + 1;
    }
  }
  EXPECT_EQ(plan.steps[3].sameBy, SameBy::Name);  // "Copper Lantern BBS" is "The Copper Lantern"
  EXPECT_FALSE(plan.steps[3].matchesImported);
  EXPECT_EQ(plan.steps[6].sameBy, SameBy::Address);  // the host in another case
  EXPECT_TRUE(plan.steps[6].matchesImported);
  EXPECT_EQ(plan.added(), 4);
}

TEST(TbgCsv, HeaderNamesAreTrimmedAndTakenInAnyCaseAndOrder) {
  std::string text =
      "  SOFTWARE ,telnetaddress,Unused Column,  BBSNAME  ,BbsPort\n"
      "Mystic,far.example.org,whatever,Far Away,2424\n"
      "Maximus,near.example.org,,Near By\n";  // a short row: the missing port is empty
  BoardsRead read = readTbgCsv(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 2u);
  EXPECT_EQ(read.boards[0].board,
            board({"Far Away", "", "far.example.org:2424", "", "Mystic", "", "", "", "", ""}));
  EXPECT_EQ(read.boards[1].board,
            board({"Near By", "", "near.example.org", "", "Maximus", "", "", "", "", ""}));
}

TEST(TbgCsv, QuotedFieldsKeepTheirCommasQuotesAndLineEnds) {
  std::string text =
      "bbsName,location,software\n"
      "\"The \"\"Quoted\"\" Board\",\"Line one\nline two\",\"Renegade, patched\"\n"
      "\n"  // a blank line between rows
      "Next, \"Bergen, NO\" , Mystic\n";
  BoardsRead read = readTbgCsv(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 2u);
  EXPECT_EQ(read.boards[0].board.fields[0], "The \"Quoted\" Board");
  EXPECT_EQ(read.boards[0].board.fields[6], "Line one line two");  // a field holds no line end
  EXPECT_EQ(read.boards[0].board.fields[4], "Renegade, patched");
  EXPECT_EQ(read.boards[1].where, "line 5");  // its row begins after the quoted line end
  EXPECT_EQ(read.boards[1].board.fields[6], "Bergen, NO");
}

TEST(TbgCsv, TooManyRowsAreRefused) {
  std::string text = "bbsName\n";
  for (size_t i = 0; i <= IMPORT_MAX_BOARDS; ++i) text += "b" + std::to_string(i) + "\n";
  BoardsRead read = readTbgCsv(text);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->line, IMPORT_MAX_BOARDS + 2);
  EXPECT_TRUE(read.boards.empty());
}

TEST(TbgCsv, ExportThenImportGivesTheSameBoards) {
  // Boards as the guide can hold them: every field it has a column for, the rest empty.
  std::vector<BoardRecord> boards = {
      board({"Harbor Lights BBS", "", "harbor.example.org:2323", "", "Mystic", "Keeper",
             "Portland, OR, USA", "", "https://harbor.example.org", "New users: NEW"}),
      board(
          {"Dial-Up Den", "", "555-555-0199", "", "Wildcat!", "Old \"Timer\"", "Bend", "", "", ""}),
      board({"Caf\x82 ANSI", "", "[2001:db8::7]:2300", "", "", "", "", "", "New users: guest",
             "http://cafe.example"}),
      board({"Plain", "", "plain.example", "", "", "", "", "", "", ""}),
  };
  std::string csv = writeTbgCsv(boards);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), tbgHeader());
  EXPECT_EQ(tbgHeader(),
            "bbsName, bbsSysop, newLogin, TelnetAddress, bbsPort, sshPort, WebAddress, location, "
            "Modem, software");
  BoardsRead read = readTbgCsv(csv);
  ASSERT_FALSE(read.error) << read.error->text() << "\n" << csv;
  ASSERT_EQ(read.boards.size(), boards.size());
  std::vector<BoardRecord> back;
  for (const SourceBoard& source : read.boards) back.push_back(source.board);
  // The notes come back in the order the reader puts them: web address first.
  boards[2].fields[8] = "http://cafe.example";
  boards[2].fields[9] = "New users: guest";
  EXPECT_EQ(back, boards) << csv;
}

TEST(TbgCsv, MappingToTheGuidesColumns) {
  TbgRow row =
      tbgFromBoard(board({"Midnight Foundry", "2", "forge.example", "telnet", "Mystic", "Anvil",
                          "Iron Falls", "22-06", "Door games every weekend", "new users: apply"}));
  EXPECT_EQ(row[TBG_NAME], "Midnight Foundry");
  EXPECT_EQ(row[TBG_SYSOP], "Anvil");
  EXPECT_EQ(row[TBG_TELNET_ADDRESS], "forge.example");
  EXPECT_EQ(row[TBG_PORT], "23");
  EXPECT_EQ(row[TBG_MODEM], "");
  EXPECT_EQ(row[TBG_LOCATION], "Iron Falls");
  EXPECT_EQ(row[TBG_SOFTWARE], "Mystic");
  EXPECT_EQ(row[TBG_NEW_LOGIN], "apply");
  EXPECT_EQ(row[TBG_WEB_ADDRESS], "");  // a note that is no web address has no column
  TbgRow phone = tbgFromBoard(board({"Den", "", "555-555-0199", "", "", "", "", "", "", ""}));
  EXPECT_EQ(phone[TBG_MODEM], "555-555-0199");
  EXPECT_EQ(phone[TBG_TELNET_ADDRESS], "");
  EXPECT_EQ(phone[TBG_PORT], "");
}

}  // namespace
}  // namespace razized
