// The Telnet BBS Guide CSV: a fixture planned into a list field by field, the mapping both
// ways, a round trip, the guide's quoting, and the bound on rows.
#include "lists/tbg_csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "list_fixtures.h"
#include "lists/import_plan.h"
#include "run_program.h"
#include "scripted_host.h"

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
              "Portland, OR, USA", "", "https://harbor.example.org",
              "New users: NEW; SSH port: 22"})},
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
            "bbsName,bbsSysop,newLogin,TelnetAddress,bbsPort,sshPort,WebAddress,location,Modem,"
            "software");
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

// The rows as Python's csv module reads the file (RFC 4180 as spreadsheets and scripts take it).
nlohmann::json rowsReadByPython(const std::string& csv) {
  TempDir dir;
  std::string path = dir.file("bbslist.csv");
  {
    std::ofstream out(path, std::ios::binary);
    out << csv;
  }
  ProgramRun run = runProgram({"/usr/bin/env", "python3", "-c",
                               "import csv, json, sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                               path},
                              {}, 60000);
  EXPECT_EQ(run.exit, 0) << run.err;
  return run.exit == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::array();
}

TEST(TbgCsv, AStandardCsvReaderFindsEveryFieldInItsColumn) {
  std::vector<BoardRecord> boards = {
      board({"Harbor Lights BBS", "", "harbor.example.org:2323", "", "Mystic", "Keeper",
             "Portland, OR, USA", "", "https://harbor.example.org", "New users: NEW"}),
      board({"The \"Quoted\" Board", "", "quoted.example", "", "Renegade, patched", "Smith, Jo",
             "Bend", "", "", ""}),
      board({"Dial-Up Den", "", "555-555-0199", "", "Wildcat!", "Old Timer", "Salem"}),
  };
  std::string csv = writeTbgCsv(boards);
  EXPECT_EQ(csv.find(", "), csv.find("Portland, OR") + 8) << "a blank after a comma: " << csv;
  EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1);
  nlohmann::json rows = rowsReadByPython(csv);
  ASSERT_EQ(rows.size(), 4u) << csv;
  std::vector<std::string> header = rows[0];
  ASSERT_EQ(header.size(), static_cast<size_t>(TBG_COLUMN_COUNT));
  for (int c = 0; c < TBG_COLUMN_COUNT; ++c) EXPECT_EQ(header[c], TBG_COLUMNS[c]);
  auto cell = [&](size_t row, TbgColumn column) { return rows[row][column].get<std::string>(); };
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), header.size()) << r;
  EXPECT_EQ(cell(1, TBG_NAME), "Harbor Lights BBS");
  EXPECT_EQ(cell(1, TBG_TELNET_ADDRESS), "harbor.example.org");
  EXPECT_EQ(cell(1, TBG_PORT), "2323");
  EXPECT_EQ(cell(1, TBG_LOCATION), "Portland, OR, USA");
  EXPECT_EQ(cell(1, TBG_WEB_ADDRESS), "https://harbor.example.org");
  EXPECT_EQ(cell(1, TBG_NEW_LOGIN), "NEW");
  EXPECT_EQ(cell(1, TBG_SOFTWARE), "Mystic");
  EXPECT_EQ(cell(2, TBG_NAME), "The \"Quoted\" Board");
  EXPECT_EQ(cell(2, TBG_SYSOP), "Smith, Jo");
  EXPECT_EQ(cell(2, TBG_SOFTWARE), "Renegade, patched");
  EXPECT_EQ(cell(3, TBG_MODEM), "555-555-0199");
  EXPECT_EQ(cell(3, TBG_LOCATION), "Salem");
  // Quotes only where a field needs them.
  EXPECT_NE(csv.find("\r\nDial-Up Den,Old Timer,,,,,,Salem,555-555-0199,Wildcat!\r\n"),
            std::string::npos)
      << csv;
}

// A cell that a spreadsheet would take for a formula gets a leading apostrophe, which the reader
// takes off again.
TEST(TbgCsv, CellsASpreadsheetWouldRunAreWrittenAsText) {
  std::vector<BoardRecord> boards = {
      board({"=HYPERLINK(\"http://x.invalid/\",\"c\")", "", "formula.example", "", "@SUM(1)",
             "-2+3", "+1", "", "", ""}),
      board({"'=Already Quoted", "", "quoted.example", "", "'Tis Software", "", "", "", "", ""}),
  };
  std::string csv = writeTbgCsv(boards);
  nlohmann::json rows = rowsReadByPython(csv);
  ASSERT_EQ(rows.size(), 3u) << csv;
  auto cell = [&](size_t row, TbgColumn column) { return rows[row][column].get<std::string>(); };
  EXPECT_EQ(cell(1, TBG_NAME), "'=HYPERLINK(\"http://x.invalid/\",\"c\")");
  EXPECT_EQ(cell(1, TBG_SOFTWARE), "'@SUM(1)");
  EXPECT_EQ(cell(1, TBG_SYSOP), "'-2+3");
  EXPECT_EQ(cell(1, TBG_LOCATION), "'+1");
  EXPECT_EQ(cell(2, TBG_NAME), "''=Already Quoted");
  EXPECT_EQ(cell(2, TBG_SOFTWARE), "'Tis Software");
  for (const auto& row : rows) {
    for (const auto& value : row) {
      std::string text = value.get<std::string>();
      EXPECT_TRUE(text.empty() || std::string("=+-@\t\r").find(text[0]) == std::string::npos)
          << text;
    }
  }
  BoardsRead read = readTbgCsv(csv);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 2u);
  EXPECT_EQ(read.boards[0].board, boards[0]);
  EXPECT_EQ(read.boards[1].board, boards[1]);
}

// The guide gives an SSH port beside the telnet one; some boards have only SSH.
TEST(TbgCsv, TheSshPortIsRead) {
  std::string text =
      "bbsName,TelnetAddress,bbsPort,sshPort,WebAddress,newLogin\r\n"
      "Both Ways,both.example.org,2323,2222,,\r\n"
      "Shell Only,shell.example.org,,22,,\r\n"
      "Full Notes,full.example.org,23,2022,https://full.example.org,NEW\r\n"
      "Telnet Only,telnet.example.org,23,,,\r\n";
  BoardsRead read = readTbgCsv(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 4u);
  EXPECT_EQ(read.boards[0].board, board({"Both Ways", "", "both.example.org:2323", "", "", "", "",
                                         "", "SSH port: 2222", ""}));
  EXPECT_EQ(read.boards[1].board, board({"Shell Only", "", "ssh://shell.example.org"}));
  EXPECT_EQ(read.boards[2].board.fields[8], "https://full.example.org");
  EXPECT_EQ(read.boards[2].board.fields[9], "New users: NEW; SSH port: 2022");
  EXPECT_EQ(read.boards[3].board, board({"Telnet Only", "", "telnet.example.org"}));
  // Written back, each port is in its column again.
  std::vector<BoardRecord> boards;
  for (const SourceBoard& source : read.boards) boards.push_back(source.board);
  TbgRow both = tbgFromBoard(boards[0]);
  EXPECT_EQ(both[TBG_TELNET_ADDRESS], "both.example.org");
  EXPECT_EQ(both[TBG_PORT], "2323");
  EXPECT_EQ(both[TBG_SSH_PORT], "2222");
  TbgRow shell = tbgFromBoard(boards[1]);
  EXPECT_EQ(shell[TBG_TELNET_ADDRESS], "shell.example.org");
  EXPECT_EQ(shell[TBG_PORT], "");
  EXPECT_EQ(shell[TBG_SSH_PORT], "22");
  TbgRow full = tbgFromBoard(boards[2]);
  EXPECT_EQ(full[TBG_NEW_LOGIN], "NEW");
  EXPECT_EQ(full[TBG_SSH_PORT], "2022");
  BoardsRead back = readTbgCsv(writeTbgCsv(boards));
  ASSERT_FALSE(back.error) << back.error->text();
  for (size_t i = 0; i < boards.size(); ++i) EXPECT_EQ(back.boards[i].board, boards[i]) << i;
}

// The guide as it sorts names: "Copper Lantern BBS, The", quoted for its comma, with an SSH
// port beside the telnet one and a quoted location.
TEST(TbgCsv, AGuideRowWithATrailingTheIsTheBoardOfTheList) {
  std::string text =
      "bbsName, bbsSysop, TelnetAddress, bbsPort, sshPort, location, software\r\n"
      "\"Copper Lantern BBS, The\", Lamplighter, other.example.com, 2323, 2222, \"Harbor Bend, "
      "OR\", Synchronet\r\n";
  BoardsRead read = readTbgCsv(text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 1u);
  EXPECT_EQ(read.boards[0].board.fields[0], "Copper Lantern BBS, The");
  EXPECT_EQ(read.boards[0].board.fields[6], "Harbor Bend, OR");
  EXPECT_EQ(read.boards[0].board.fields[8], "SSH port: 2222");
  ImportPlan plan = planImport({fixtureListBoard()}, read.boards);
  ASSERT_EQ(plan.steps.size(), 1u);
  EXPECT_EQ(plan.steps[0].action, PlanAction::Duplicate);
  EXPECT_EQ(plan.steps[0].sameBy, SameBy::Name);
  std::string csv = writeTbgCsv({read.boards[0].board});
  EXPECT_NE(csv.find("\r\n\"Copper Lantern BBS, The\",Lamplighter,,other.example.com,2323,2222,,"
                     "\"Harbor Bend, OR\",,Synchronet\r\n"),
            std::string::npos)
      << csv;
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
