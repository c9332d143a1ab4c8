// The import plan: what is added, what is skipped and why, and the list's capacity.
#include "lists/import_plan.h"

#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "lists/formats.h"

namespace razized {
namespace {

std::vector<SourceBoard> incoming(const std::vector<BoardRecord>& boards) {
  std::vector<SourceBoard> sources;
  for (size_t i = 0; i < boards.size(); ++i) {
    sources.push_back({boards[i], "line " + std::to_string(i + 2)});
  }
  return sources;
}

std::vector<BoardRecord> numberedBoards(int count, const std::string& prefix) {
  std::vector<BoardRecord> boards;
  for (int i = 1; i <= count; ++i) {
    std::string name = prefix + " " + std::to_string(i);
    BoardRecord record;
    record.fields[0] = name;
    record.fields[2] = prefix + std::to_string(i) + ".example.org";
    boards.push_back(record);
  }
  return boards;
}

TEST(ImportPlan, AnImportThatWouldPass158BoardsAddsWhatFitsAndReportsTheRest) {
  std::vector<BoardRecord> existing = numberedBoards(150, "old");
  std::vector<BoardRecord> boards = numberedBoards(12, "new");
  boards.insert(boards.begin() + 3, existing[7]);  // a duplicate is still called one when full
  ImportPlan plan = planImport(existing, incoming(boards));
  ASSERT_EQ(plan.steps.size(), 13u);
  EXPECT_EQ(plan.added(), 8);
  EXPECT_EQ(plan.boardsBefore + plan.added(), LIST_CAPACITY);
  EXPECT_EQ(LIST_CAPACITY, 158);
  int full = 0;
  for (const PlanStep& step : plan.steps) {
    if (step.action == PlanAction::ListFull) ++full;
  }
  EXPECT_EQ(full, 4);
  EXPECT_EQ(plan.steps[3].action, PlanAction::Duplicate);
  EXPECT_EQ(plan.steps[3].number, 8);
  EXPECT_EQ(plan.steps[12].action, PlanAction::ListFull);
  std::vector<BoardRecord> added = plan.boardsToAdd();
  ASSERT_EQ(added.size(), 8u);
  EXPECT_EQ(added.front().fields[0], "new 1");
  EXPECT_EQ(added.back().fields[0], "new 8");
}

TEST(ImportPlan, AFullListAddsNothing) {
  ImportPlan plan = planImport(numberedBoards(158, "old"), incoming(numberedBoards(2, "new")));
  EXPECT_EQ(plan.added(), 0);
  EXPECT_EQ(plan.steps[0].action, PlanAction::ListFull);
}

TEST(ImportPlan, DescribesEveryBoardAndTheTotals) {
  std::vector<BoardRecord> existing = {fixtureListBoard()};
  std::vector<BoardRecord> boards = {
      board({"Harbor Lights", "", "harbor.example.org"}),
      board({"copper lantern", "", "elsewhere.example"}),
      board({"Harbor Twin", "", "HARBOR.example.org:23"}),
      board({"  ", "", "nameless.example"}),
  };
  boards.push_back(board({"Late Comer", "", "late.example"}));
  ImportPlan plan = planImport(existing, incoming(boards), 2);
  std::string text = describePlan(plan, existing);
  EXPECT_EQ(text,
            "add   line 2  Harbor Lights   as board 2\n"
            "skip  line 3  copper lantern  duplicate of board 1 \"The Copper Lantern\" (same "
            "name)\n"
            "skip  line 4  Harbor Twin     duplicate of board 2 \"Harbor Lights\", added by this "
            "import from line 2 (same address)\n"
            "skip  line 5  -               no name\n"
            "skip  line 6  Late Comer      list full (2 boards)\n"
            "5 boards read: 1 to add, 4 to skip. The list holds 1 board, and would then hold 2.\n"
            "1 board did not fit: the list holds at most 2. Choose which with --match TEXT (name, "
            "software or location), --kind KIND or --limit N.\n");
}

TEST(ImportPlan, ABoardTheReaderRefusedIsRefusedInThePlan) {
  std::vector<SourceBoard> sources =
      incoming({board({"Has Address", "", "a.example.org"}),
                board({"Nowhere", "", "", "", "Mystic"}), board({"", "", ""})});
  sources[1].refusal = "no address: none of address, host, hostname, telnet or url";
  sources[2].refusal = sources[1].refusal;
  ImportPlan plan = planImport({}, sources);
  EXPECT_EQ(plan.steps[1].action, PlanAction::Refused);
  EXPECT_EQ(plan.steps[2].action, PlanAction::NoName);
  EXPECT_EQ(plan.boardsToAdd(), (std::vector<BoardRecord>{sources[0].board}));
  EXPECT_EQ(
      describePlan(plan, {}),
      "add     line 2  Has Address  as board 1\n"
      "refuse  line 3  Nowhere      no address: none of address, host, hostname, telnet or "
      "url\n"
      "skip    line 4  -            no name\n"
      "3 boards read: 1 to add, 1 refused, 1 to skip. The list holds 0 boards, and would then "
      "hold 1.\n");
}

// Addresses as people type them: each mended one says how on its plan line, a password is
// stored nowhere, and an address that is only a number (a port) is refused with its line.
TEST(ImportPlan, EachAddressCleanUpIsOnItsPlanLine) {
  std::string json = R"([
    {"name": "Colon", "host": "colon.example.org:", "port": 2300},
    {"name": "Secret", "host": "bbs:secret@secret.example.net", "protocol": "ssh"},
    {"name": "Newbie", "host": "new@newbie.example.net"},
    {"name": "Schemed", "host": "rlogin://schemed.example.net"},
    {"name": "Just A Port", "host": "8086", "port": 22}
  ])";
  BoardsRead read = readBoards(Format::Json, json);
  ASSERT_FALSE(read.error) << read.error->text();
  ImportPlan plan = planImport({}, read.boards);
  std::vector<BoardRecord> added = plan.boardsToAdd();
  ASSERT_EQ(added.size(), 4u);
  EXPECT_EQ(added[0].fields[2], "colon.example.org:2300");
  EXPECT_EQ(added[1].fields[2], "ssh://bbs@secret.example.net");
  EXPECT_EQ(added[2].fields[2], "new@newbie.example.net");
  EXPECT_EQ(added[3].fields[2], "rlogin://schemed.example.net");
  for (const SourceBoard& source : read.boards) {
    for (const std::string& field : source.board.fields) {
      EXPECT_EQ(field.find("secret@"), std::string::npos) << field;
    }
  }
  EXPECT_EQ(describePlan(plan, {}),
            "add     entry 1  Colon        as board 1; trailing ':' dropped\n"
            "add     entry 2  Secret       as board 2; password dropped; login \"bbs\" kept\n"
            "add     entry 3  Newbie       as board 3; login \"new\" kept\n"
            "add     entry 4  Schemed      as board 4; kind RLogin from rlogin://\n"
            "refuse  entry 5  Just A Port  only a port number (8086), no address\n"
            "5 boards read: 4 to add, 1 refused, 0 to skip. The list holds 0 boards, and would "
            "then hold 4.\n");
}

// A file of more boards than fit: the sysop chooses which by name, software or location, by
// kind, and how many.
TEST(ImportPlan, TheSysopChoosesWhatFits) {
  std::vector<BoardRecord> boards = {
      board({"Alpha Telnet", "", "alpha.example.org", "", "Mystic", "", "Portland"}),
      board({"Bravo Shell", "", "bravo.example.org:22", "SSH", "Synchronet", "", "Salem"}),
      board({"Charlie", "", "charlie.example.org", "", "ENiGMA", "", "PORTLAND, OR"}),
      board({"Delta Dial", "", "555-555-0199", "", "Wildcat!", "", "Bend"}),
      board({"Echo Shell", "", "echo.example.org:2222", "ssh", "Mystic", "", "Nowhere"}),
  };
  struct Case {
    const char* what;
    ImportChoice choice;
    std::vector<std::string> added;
    int leftOut;
  };
  const Case cases[] = {
      {"everything", {}, {"Alpha Telnet", "Bravo Shell", "Charlie", "Delta Dial", "Echo Shell"}, 0},
      {"match a location in any case", {0, "portland", ""}, {"Alpha Telnet", "Charlie"}, 3},
      {"match the software", {0, "MYSTIC", ""}, {"Alpha Telnet", "Echo Shell"}, 3},
      {"match the name", {0, "shell", ""}, {"Bravo Shell", "Echo Shell"}, 3},
      {"kind ssh", {0, "", "ssh"}, {"Bravo Shell", "Echo Shell"}, 3},
      {"kind phone", {0, "", "phone"}, {"Delta Dial"}, 4},
      {"kind telnet", {0, "", "telnet"}, {"Alpha Telnet", "Charlie"}, 3},
      {"limit", {2, "", ""}, {"Alpha Telnet", "Bravo Shell"}, 0},
      {"all three", {1, "mystic", "ssh"}, {"Echo Shell"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportPlan plan = planImport({}, incoming(boards), LIST_CAPACITY, c.choice);
    std::vector<std::string> added;
    for (const BoardRecord& record : plan.boardsToAdd()) added.push_back(record.fields[0]);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(plan.leftOut, c.leftOut);
  }
  ImportPlan limited = planImport({}, incoming(boards), LIST_CAPACITY, {2, "", ""});
  EXPECT_EQ(limited.steps[2].action, PlanAction::OverLimit);
  std::string text = describePlan(limited, {});
  EXPECT_NE(text.find("skip  line 4  Charlie       over the limit (--limit 2)"), std::string::npos)
      << text;
  ImportPlan chosen = planImport({}, incoming(boards), LIST_CAPACITY, {0, "portland", "telnet"});
  text = describePlan(chosen, {});
  EXPECT_NE(text.find("3 boards of the file left out: not matching --match \"portland\" --kind "
                      "telnet."),
            std::string::npos)
      << text;
}

TEST(ImportPlan, APlanThatDoesNotFitNamesTheChoices) {
  ImportPlan plan = planImport(numberedBoards(157, "old"), incoming(numberedBoards(4, "new")));
  std::string text = describePlan(plan, {});
  EXPECT_NE(text.find("3 boards did not fit: the list holds at most 158. Choose which with "
                      "--match TEXT (name, software or location), --kind KIND or --limit N."),
            std::string::npos)
      << text;
  EXPECT_EQ(
      describePlan(planImport({}, incoming(numberedBoards(4, "new"))), {}).find("did not fit"),
      std::string::npos);
}

// A newer list of the same boards: with updates, a board of the list that the file has with
// another address, port, kind, sysop, software or location takes the file's; other fields, and
// a field the file leaves empty, stay as they are.
TEST(ImportPlan, UpdatesChangeTheBoardsOfTheListThatDiffer) {
  std::vector<BoardRecord> existing = {
      board({"Harbor Lights", "2", "harbor.example.org", "", "Mystic", "Keeper", "Portland", "24h",
             "Own note"}),
      board({"Quiet Cove", "", "cove.example.net", "", "Synchronet", "Jo", "Salem"}),
      board({"Same Board", "", "same.example.org:2323", "", "ENiGMA", "Ann", "Bend"}),
  };
  std::vector<BoardRecord> boards = {
      board({"Harbor Lights BBS", "", "harbor.example.org:2323", "", "Mystic", "Keeper2", "", "",
             "Their note"}),
      board({"Quiet Cove", "", "ssh://cove.example.net", "", "Synchronet", "Jo", "Salem"}),
      board({"same board", "", "SAME.example.org:2323", "", "ENiGMA", "Ann", "Bend"}),
      board({"New Board", "", "new.example.org"}),
      board({"Harbor Lights", "", "harbor.example.org:2424", "", "Other"}),
  };
  ImportChoice choice;
  choice.update = true;
  ImportPlan plan = planImport(existing, incoming(boards), LIST_CAPACITY, choice);
  ASSERT_EQ(plan.steps.size(), 5u);
  EXPECT_EQ(plan.steps[0].action, PlanAction::Update);
  EXPECT_EQ(plan.steps[0].number, 1);
  EXPECT_EQ(plan.steps[0].updated, board({"Harbor Lights", "2", "harbor.example.org:2323", "",
                                          "Mystic", "Keeper2", "Portland", "24h", "Own note"}));
  EXPECT_EQ(plan.steps[1].action, PlanAction::Update);
  EXPECT_EQ(plan.steps[1].updated.fields[2], "ssh://cove.example.net");
  EXPECT_EQ(plan.steps[2].action, PlanAction::Duplicate) << "nothing differs";
  EXPECT_EQ(plan.steps[3].action, PlanAction::Add);
  EXPECT_EQ(plan.steps[4].action, PlanAction::Duplicate) << "a board is updated once";
  EXPECT_EQ(plan.updated(), 2);
  std::vector<BoardReplacement> replaced = plan.boardsToReplace(existing);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0].index, 0u);
  EXPECT_EQ(replaced[0].board, existing[0]);
  EXPECT_EQ(replaced[0].with, plan.steps[0].updated);
  std::string text = describePlan(plan, existing);
  for (const char* line :
       {"update  line 2  Harbor Lights BBS  board 1 \"Harbor Lights\": address: harbor.example.org "
        "\u2192 harbor.example.org:2323; sysop: Keeper \u2192 Keeper2",
        "update  line 3  Quiet Cove         board 2 \"Quiet Cove\": address: cove.example.net "
        "\u2192 ssh://cove.example.net",
        "5 boards read: 1 to add, 2 to update, 2 to skip."}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Without updates the same file changes nothing of the list.
  ImportPlan plain = planImport(existing, incoming(boards));
  EXPECT_EQ(plain.updated(), 0);
  EXPECT_EQ(plain.steps[0].action, PlanAction::Duplicate);
}

}  // namespace
}  // namespace razized
