// The door's changes in the list's history, end to end: a caller named by the drop file adds and
// deletes on the real program, and "razized history" shows both with the caller's node and name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door_steps.h"
#include "run_program.h"

namespace razized::e2e {
namespace {

ProgramRun runCommand(const std::vector<std::string>& args) {
  return runRazized(args, COMMAND_ENV);
}

// The visit of "Jane Doe" on node 5: Delta added, Alpha deleted, then the credits.
void visitAsJane(DoorData& data) {
  writeFile(data.dir.path() + "/DOOR32.SYS", door32("2", "0", "Jane Doe", "45", "5"));
  StartOptions options;
  options.args = {"-D",      data.dir.path() + "/DOOR32.SYS", "--data", data.dir.path(), "--log",
                  data.log()};
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 7, "Gamma BBS"); }, SCREEN_MS))
      << door->screen().text();
  fromMenuToAddForm(*door);
  door->send(DELTA_TYPED);
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 8, "Delta BBS"); }, SCREEN_MS))
      << door->screen().text();
  deleteFirstBoard(*door);  // the bar comes back with item 1 selected
  ASSERT_TRUE(door->waitFor([](const VtScreen& s) { return atMenu(s) && s.cell(5, 22).bg == 1; },
                            SCREEN_MS))
      << door->screen().text();
  leave(*door);
  EXPECT_EQ(door->waitExit(10000), std::optional<int>(0)) << data.logText();
}

TEST(DoorHistory, TheCallersAddAndDeleteAreInTheHistoryWithNodeAndName) {
  DoorData data;
  visitAsJane(data);
  ProgramRun history = runCommand({"history", "--data", data.dir.path()});
  EXPECT_EQ(history.exit, 0) << history.err;
  // Newest first: the delete, with the ID that restores it, then the add.
  size_t deleted = history.out.find("5     Jane Doe  deleted \"Alpha BBS\", ID 2\n");
  size_t added = history.out.find("5     Jane Doe  added \"Delta BBS\"\n");
  EXPECT_NE(deleted, std::string::npos) << history.out;
  EXPECT_NE(added, std::string::npos) << history.out;
  EXPECT_LT(deleted, added) << history.out;
  // The log's one history line: the way back for the deleted board.
  std::string log = data.logText();
  EXPECT_EQ(log.find("history:"), log.rfind("history:")) << log;
  EXPECT_NE(
      log.find("history: deleted board \"Alpha BBS\" has ID 2; razized restore 2 puts it back"),
      std::string::npos)
      << log;
}

TEST(DoorHistory, ABoardDeletedInTheDoorIsRestoredByteForByte) {
  DoorData data;
  // Alpha as another tool wrote it: an address longer than the door keeps, a CP437 name, a note
  // longer than the door shows, trailing blanks.
  const std::string alpha =
      "Alpha BBS \x82t\xE9\n2\ntelnet.alpha-and-omega.example.org:2323\n33600\nSynchronet\n"
      "alpha sysop\nTestville\n24h\na note far longer than the forty characters the door shows\n"
      "two   \n";
  writeFile(data.list(), alpha + boardLines("Beta BBS", "beta") + boardLines("Gamma BBS", "gamma"));
  visitAsJane(data);
  const std::string afterVisit = data.listText();
  ASSERT_EQ(afterVisit.find("Alpha BBS"), std::string::npos) << afterVisit;

  ProgramRun history = runCommand({"history", "--data", data.dir.path()});
  EXPECT_EQ(history.exit, 0) << history.err;
  EXPECT_NE(history.out.find("5     Jane Doe  deleted \"Alpha BBS \u00e9t\u0398\", ID 2\n"),
            std::string::npos)
      << history.out;

  // Beta, which followed it, is still the first board: Alpha goes back before it.
  ProgramRun restored = runCommand({"restore", "2", "--data", data.dir.path()});
  EXPECT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(data.listText(), alpha + afterVisit);
  EXPECT_NE(restored.out.find("as board 1, where it was (first)"), std::string::npos)
      << restored.out;
  history = runCommand({"history", "--data", data.dir.path()});
  // Newest first: the restore, then the delete, which now says when it was undone.
  size_t restore = history.out.find("restored \"Alpha BBS \u00e9t\u0398\", ID 2\n");
  size_t deleted = history.out.find("deleted \"Alpha BBS \u00e9t\u0398\", ID 2, restored ");
  EXPECT_NE(restore, std::string::npos) << history.out;
  EXPECT_NE(deleted, std::string::npos) << history.out;
  EXPECT_LT(restore, deleted) << history.out;

  // Once back, it is not put back twice.
  ProgramRun again = runCommand({"restore", "2", "--data", data.dir.path()});
  EXPECT_EQ(again.exit, 11) << again.err;
  EXPECT_NE(again.out.find("put back already"), std::string::npos) << again.out;
  EXPECT_EQ(data.listText(), alpha + afterVisit);
}

TEST(DoorHistory, AHistoryThatCannotBeWrittenIsLoggedAndTheListStillChanges) {
  DoorData data;
  std::string db = data.dir.path() + "/razized.db";
  writeFile(db, "this is no database\n");
  visitAsJane(data);
  EXPECT_EQ(data.listText(), boardLines("Beta BBS", "beta") + boardLines("Gamma BBS", "gamma") +
                                 "Delta BBS\n3\ndelta.example\n14400\nMystic\ndelta sysop\n"
                                 "Elsewhere\n9-5\ndelta one\ndelta two\n");
  EXPECT_EQ(readFile(db), "this is no database\n");
  std::string log = data.logText();
  EXPECT_NE(log.find("node 5: history: added board \"Delta BBS\" not recorded yet: " + db),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find("node 5: history: deleted board \"Alpha BBS\" is gone from the list but not in the "
               "history"),
      std::string::npos)
      << log;
}

}  // namespace
}  // namespace razized::e2e

namespace razized::e2e {
namespace {

// The ID "razized history" gives the newest delete of the board named name.
std::string deletedId(DoorData& data, const std::string& name) {
  ProgramRun history = runCommand({"history", "--data", data.dir.path()});
  std::string marker = "deleted \"" + name + "\", ID ";
  size_t at = history.out.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  return history.out.substr(at, history.out.find_first_of(",\n", at) - at);
}

// A board deleted from the middle goes back after the board that was before it while the boards
// around it are still side by side; once another board stands between them, at the end.
TEST(DoorHistory, ARestoreIsWhereTheBoardStoodOrAtTheEndAndThePlanSaysWhich) {
  DoorData data;
  writeFile(data.dir.path() + "/DOOR32.SYS", door32("2", "0", "Jane Doe", "45", "5"));
  StartOptions options;
  options.args = {"-D",      data.dir.path() + "/DOOR32.SYS", "--data", data.dir.path(), "--log",
                  data.log()};
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  press(*door, RIGHT, pickerOnRow(2, 5));
  press(*door, RIGHT, barOn(3));
  press(*door, RIGHT, pickerOnRow(4, 5));
  press(*door, DOWN, pickerOnRow(4, 6));
  door->send(ENTER);  // Beta, between Alpha and Gamma
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 6, "Gamma BBS"); }, SCREEN_MS))
      << door->screen().text();
  leave(*door);
  ASSERT_EQ(door->waitExit(10000), std::optional<int>(0)) << data.logText();
  const std::string beta = boardLines("Beta BBS", "beta");
  const std::string alpha = boardLines("Alpha BBS", "alpha");
  const std::string gamma = boardLines("Gamma BBS", "gamma");
  ASSERT_EQ(data.listText(), alpha + gamma);

  ProgramRun restored =
      runCommand({"restore", deletedId(data, "Beta BBS"), "--data", data.dir.path()});
  EXPECT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(data.listText(), sampleList());
  EXPECT_NE(restored.out.find("as board 2, where it was (after \"Alpha BBS\")"), std::string::npos)
      << restored.out;

  // Deleted again, and another board put between its neighbours meanwhile: at the end.
  std::unique_ptr<DoorProcess> again = DoorProcess::inPty(options);
  ASSERT_TRUE(again->waitFor(atMenu, SCREEN_MS)) << again->screen().text();
  press(*again, RIGHT, pickerOnRow(2, 5));
  press(*again, RIGHT, barOn(3));
  press(*again, RIGHT, pickerOnRow(4, 5));
  press(*again, DOWN, pickerOnRow(4, 6));
  again->send(ENTER);
  ASSERT_TRUE(
      again->waitFor([](const VtScreen& s) { return listShows(s, 6, "Gamma BBS"); }, SCREEN_MS));
  leave(*again);
  ASSERT_EQ(again->waitExit(10000), std::optional<int>(0));
  const std::string delta = boardLines("Delta BBS", "delta");
  writeFile(data.list(), alpha + delta + gamma);
  ProgramRun atEnd =
      runCommand({"restore", deletedId(data, "Beta BBS"), "--data", data.dir.path()});
  EXPECT_EQ(atEnd.exit, 0) << atEnd.err;
  EXPECT_EQ(data.listText(), alpha + delta + gamma + beta);
  EXPECT_NE(atEnd.out.find("as board 4, at the end"), std::string::npos) << atEnd.out;
}

}  // namespace
}  // namespace razized::e2e
