// The sysop's own edits on the real program: "razized add" and "razized delete", what they
// print, their exit codes, the history's record of each and a restore of a delete.
#include <gtest/gtest.h>
#include <unistd.h>

#include "exits/exit_codes.h"
#include "harness.h"
#include "run_program.h"
#include "scripted_host.h"

namespace razized {
namespace {

// Runs the built program as a child process and checks its exit code, its words and the bytes it
// leaves in RAZIZED.DAT. The tests work in a temporary directory of their own, passed with --data,
// so no list or history carries over between them. Within a test the runs build on one another: a
// list is written, an edit changes it, and later runs read the history, are refused or undo the
// edit. The change numbers expected therefore count from 1 and depend on the order of the runs.
ProgramRun razized(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {razizedBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, {}, 60000);
}

// Output is searched for a part, so other text around the expected words does not fail a test.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Builds one board as the list file stores it: ten lines, one for a field. Fields not given become
// empty lines, so {"Quiet Cove", "", "cove.example.net"} yields three lines followed by seven
// empty ones. Fields past the tenth are dropped.
std::string boardLines(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < 10; ++i) out += (i < fields.size() ? fields[i] : "") + "\n";
  return out;
}

// Boards 1 and 3 have names that differ only in case, with different addresses, so that name is
// ambiguous. "Quiet Cove", board 2, is the one name that picks a single board.
const std::string THREE = boardLines({"Harbor Lights", "2", "harbor.example.org"}) +
                          boardLines({"Quiet Cove", "", "cove.example.net"}) +
                          boardLines({"harbor lights", "", "other.example.org:2323"});

TEST(AddCommand, AddsOneBoardAtTheEndAndRecordsIt) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), THREE);
  ProgramRun ran =
      razized({"add", "--name", "Neon Harbor", "--address", "neon:secret@neon.example.org:2300",
               "--software", "Mystic", "--note2", "Second note", "--data", dir.path()});
  ASSERT_EQ(ran.exit, EXIT_DONE) << ran.err;
  EXPECT_TRUE(has(ran.out, "Added \"Neon Harbor\" as board 4; the list holds 4 boards."))
      << ran.out;
  EXPECT_TRUE(has(ran.out, "Recorded in the history as change 1.")) << ran.out;
  // The login is kept, the password never.
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")),
            THREE + boardLines({"Neon Harbor", "", "neon@neon.example.org:2300", "", "Mystic", "",
                                "", "", "", "Second note"}));
  // The history is read by a second process, so the record must have outlived the run that made
  // it.
  ProgramRun history = razized({"history", "--data", dir.path()});
  EXPECT_TRUE(has(history.out, "added \"Neon Harbor\"")) << history.out;

  struct Refused {
    const char* what;
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  // The duplicate is given as "The Quiet Cove BBS" without an address, so it has to be recognised
  // as board 2, "Quiet Cove", by its name alone, despite the extra words.
  const Refused cases[] = {
      {"a duplicate",
       {"--name", "The Quiet Cove BBS"},
       EXIT_REFUSED,
       "already in the list: board 2"},
      {"no name", {"--address", "x.example.org"}, EXIT_USAGE, "a board needs a name"},
      {"no fields and no terminal", {}, EXIT_USAGE, "only on a terminal"},
  };
  // These runs share the directory of the successful add above, so the list they meet holds four
  // boards.
  for (const Refused& c : cases) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--data", dir.path()});
    ProgramRun refused = razized(args);
    EXPECT_EQ(refused.exit, c.exit) << c.what << ": " << refused.err;
    EXPECT_TRUE(has(refused.err, c.says)) << c.what << ": " << refused.err;
  }
  // A board takes at least ten bytes, its ten line ends, so one appended by a refused run would
  // show in the size.
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")).size(),
            (THREE + boardLines({"Neon Harbor", "", "neon@neon.example.org:2300", "", "Mystic", "",
                                 "", "", "", "Second note"}))
                .size());
}

// On a terminal, without any field given, the command asks for the ten fields.
TEST(AddCommand, OnATerminalItAsksForTheFields) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), THREE);
  StartOptions options;
  options.args = {"add", "--data", dir.path()};
  options.charset = TerminalCharset::Utf8;
  options.env = {"LC_ALL=C.UTF-8"};
  std::unique_ptr<DoorProcess> door = DoorProcess::inPty(options);
  // The answers stand in the order of the prompts, one for one; an empty string is a field left
  // blank.
  const char* answers[] = {"Typed Board", "3", "typed.example.org:2300", "", "Mystic", "Me", "", "",
                           "A note",      ""};
  const char* prompts[] = {
      "Board name:", "Nodes:",    "Phone/telnet:", "Speed:", "Software:",
      "Sysop:",      "Location:", "Hours:",        "Notes:", "Notes (second line):"};
  for (size_t i = 0; i < 10; ++i) {
    // An answer is sent only after its own prompt has appeared, so typing cannot run ahead of the
    // program.
    ASSERT_TRUE(door->waitFor([&](const VtScreen& screen) {
      for (int row = 1; row <= 25; ++row) {
        std::string text = screen.rowText(row);
        // The row must begin with the prompt and hold at most one character more, which means it
        // is still unanswered. For "Notes:" (6 characters) a row of 7 passes, while "Notes: A
        // note" (13) does not, and "Notes (second line):" does not begin with it.
        if (text.rfind(prompts[i], 0) == 0 && text.size() <= std::string(prompts[i]).size() + 1) {
          return true;
        }
      }
      return false;
    })) << prompts[i];
    // The carriage return is what the Enter key sends; for a blank field it is all that is sent.
    door->send(std::string(answers[i]) + "\r");
  }
  ASSERT_TRUE(door->waitForText("Added \"Typed Board\" as board 4"));
  EXPECT_EQ(door->waitExit(10000), EXIT_DONE);
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")),
            THREE + boardLines({"Typed Board", "3", "typed.example.org:2300", "", "Mystic", "Me",
                                "", "", "A note", ""}));
}

// A list that is a link leading nowhere is refused by each command, which says so and that it
// did nothing; the link stays as it was.
TEST(BoardCommands, AListLinkLeadingNowhereIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* nothingDone;
  };
  const Case cases[] = {
      {{"add", "--name", "Neon Harbor"}, "; nothing was added"},
      {{"delete", "1"}, "; nothing was deleted"},
      {{"edit", "1", "--name", "Neon Harbor"}, "; nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A fresh directory for each command, since the link is made anew and symlink fails where the
    // name exists.
    TempDir dir;
    // The target gone.dat is never created, which leaves the link dangling.
    ASSERT_EQ(::symlink(dir.file("gone.dat").c_str(), dir.file("RAZIZED.DAT").c_str()), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data", dir.path()});
    ProgramRun ran = razized(args);
    EXPECT_EQ(ran.exit, EXIT_LIST_FILE) << ran.err;
    EXPECT_TRUE(has(ran.err, "cannot follow the symbolic link")) << ran.err;
    EXPECT_TRUE(has(ran.err, c.nothingDone)) << ran.err;
    char target[256] = {};
    // readlink adds no terminating zero; the zeroed buffer and the size less one supply it. It
    // also fails on a regular file, so a list written over the link would be caught here.
    ASSERT_GT(::readlink(dir.file("RAZIZED.DAT").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dir.file("gone.dat"));
  }
}

TEST(DeleteCommand, AnAmbiguousNameIsRefusedWithTheCandidates) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), THREE);
  // The capitals match neither spelling in the list, so both boards are found by ignoring case.
  ProgramRun ran = razized({"delete", "HARBOR LIGHTS", "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_REFUSED);
  EXPECT_TRUE(has(ran.err,
                  "\"HARBOR LIGHTS\" names 2 boards: board 1 \"Harbor Lights\", board 3 "
                  "\"harbor lights\"; give the board's number"))
      << ran.err;
  // Board 2 exists and "Nowhere" does not: one bad argument refuses the whole command, and board 2
  // must survive.
  ProgramRun missing = razized({"delete", "2", "Nowhere", "--data", dir.path()});
  EXPECT_EQ(missing.exit, EXIT_REFUSED);
  EXPECT_TRUE(has(missing.err, "no board is named \"Nowhere\"")) << missing.err;
  ProgramRun beyond = razized({"delete", "9", "--data", dir.path()});
  EXPECT_EQ(beyond.exit, EXIT_REFUSED);
  EXPECT_TRUE(has(beyond.err, "no board 9: the list holds 3 boards")) << beyond.err;
  // Compared after all three refusals, so a deletion by any of them would show.
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), THREE) << "nothing was deleted";
}

TEST(DeleteCommand, DeletesByNumberAndNameAndRestoreBringsThemBack) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), THREE);
  // One run mixes both ways of naming a board. "quiet cove" differs from the stored name in case
  // but fits one board, so it is not ambiguous.
  ProgramRun ran = razized({"delete", "3", "quiet cove", "--data", dir.path()});
  ASSERT_EQ(ran.exit, EXIT_DONE) << ran.err;
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")),
            boardLines({"Harbor Lights", "2", "harbor.example.org"}));
  EXPECT_TRUE(has(ran.out, "Deleted \"harbor lights\".")) << ran.out;
  EXPECT_TRUE(has(ran.out, "Deleted \"Quiet Cove\".")) << ran.out;
  EXPECT_TRUE(has(ran.out, "The list holds 1 board.")) << ran.out;
  // The changes are numbered in the order the boards were given: 1 is board 3, "harbor lights",
  // and 2 is "Quiet Cove".
  EXPECT_TRUE(has(ran.out, "Recorded in the history; razized restore 1 2 puts them back."))
      << ran.out;
  ProgramRun history = razized({"history", "--data", dir.path()});
  EXPECT_TRUE(has(history.out, "deleted \"Quiet Cove\"")) << history.out;
  // The second board named "harbor lights" is, by the duplicate rule, the first one again; the
  // other comes back as it was.
  ProgramRun restore = razized({"restore", "2", "--data", dir.path()});
  EXPECT_EQ(restore.exit, EXIT_DONE) << restore.err << restore.out;
  // Change 2 alone is undone, so "Quiet Cove" follows the remaining board and the deleted "harbor
  // lights" stays out.
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")),
            boardLines({"Harbor Lights", "2", "harbor.example.org"}) +
                boardLines({"Quiet Cove", "", "cove.example.net"}));
}

TEST(EditCommand, ChangesABoardInPlaceAndRestoreUndoesIt) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), THREE);
  ProgramRun ran = razized({"edit", "quiet cove", "--address", "ssh://cove.example.net:2222",
                            "--sysop", "Jo", "--data", dir.path()});
  ASSERT_EQ(ran.exit, EXIT_DONE) << ran.err;
  // Only the third field, the address, and the sixth, the sysop, differ from THREE; the board
  // keeps its place between the other two.
  std::string edited = boardLines({"Harbor Lights", "2", "harbor.example.org"}) +
                       boardLines({"Quiet Cove", "", "ssh://cove.example.net:2222", "", "", "Jo"}) +
                       boardLines({"harbor lights", "", "other.example.org:2323"});
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), edited);
  for (const char* line : {"Changed board 2 \"Quiet Cove\":",
                           "  address: cove.example.net \u2192 ssh://cove.example.net:2222",
                           "  sysop: (empty) \u2192 Jo",
                           "Recorded in the history as change 1; razized restore 1 puts it back "
                           "as it was."}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  ProgramRun history = razized({"history", "--data", dir.path()});
  EXPECT_TRUE(has(history.out, "changed \"Quiet Cove\", ID 1")) << history.out;

  ProgramRun ambiguous = razized({"edit", "Harbor Lights", "--hours", "24h", "--data", dir.path()});
  EXPECT_EQ(ambiguous.exit, EXIT_REFUSED);
  EXPECT_TRUE(has(ambiguous.err, "names 2 boards: board 1 \"Harbor Lights\", board 3"))
      << ambiguous.err;
  // Board 2 would keep its own name, yet taking board 1's address is enough to make it a
  // duplicate.
  ProgramRun twin = razized({"edit", "2", "--address", "harbor.example.org", "--data", dir.path()});
  EXPECT_EQ(twin.exit, EXIT_REFUSED);
  EXPECT_TRUE(has(twin.err, "would be board 1 \"Harbor Lights\" again (same address)")) << twin.err;
  // Neither refused edit may have touched the file, so it still equals the result of the first
  // one.
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), edited);

  ProgramRun restore = razized({"restore", "1", "--data", dir.path()});
  EXPECT_EQ(restore.exit, EXIT_DONE) << restore.err << restore.out;
  EXPECT_TRUE(has(restore.out, "in place of board 2 \"Quiet Cove\", as before the edit"))
      << restore.out;
  // The restore must bring back the exact bytes, with the board in second place rather than at the
  // end.
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), THREE);
  // The change has been undone by now, so a second restore of the same ID is refused.
  ProgramRun again = razized({"restore", "1", "--data", dir.path()});
  EXPECT_EQ(again.exit, EXIT_REFUSED);
}

}  // namespace
}  // namespace razized
