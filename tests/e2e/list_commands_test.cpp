// The list commands of the real program: "razized list" in every format and "razized import",
// their output, exit codes and errors; a list that only "import" without --dry-run changes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <set>

#include "boards/list_change.h"
#include "exits/exit_codes.h"
#include "harness.h"
#include "list_fixtures.h"
#include "model/board_text.h"
#include "run_program.h"
#include "scripted_host.h"

namespace razized {
namespace {

using Ran = ProgramRun;

// Reads one level of the directory and returns the names as a set, so comparisons don't depend on
// the order readdir gives. Subdirectories, links and FIFOs count like files. A directory that
// cannot be opened gives an empty set, the same result as an empty one.
std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      // The two entries a directory has for itself and its parent are dropped, so a TempDir with
      // one file compares equal to a set of one name.
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// 45 characters. The length matters to the SyncTERM export, which holds only the first 30 of them:
// "A Board With A Name Far Too Lo".
const std::string LONG_NAME = "A Board With A Name Far Too Long For The Door";

// The fixture's list board, and one with lines longer than the door shows.
std::string listBytes() {
  // Tests compare the list file with a second call of this function, so the result has to be the
  // same bytes each time.
  BoardRecord first = fixtureListBoard();
  std::string bytes;
  for (const std::string& field : first.fields) bytes += field + "\n";
  // A board is ten lines in the file, empty ones included. Here they are the name, "1", the
  // address, an empty line, the software, the sysop, the place and three empty lines. One newline
  // more or less would shift the fields of a board appended after it.
  bytes += LONG_NAME + "\n1\ntelnet.longhost.example.org:2323\n\nMystic\nSysop\nTown\n\n\n\n";
  return bytes;
}

// The list has two boards, one from the fixture and one with an overlong name and address. Finding
// the long values whole shows that the output through a pipe is not cut.
TEST(ListCommand, ShowsEveryLineWholeAndChangesNothing) {
  TempDir dir;
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, listBytes());
  Ran ran = runRazized({"list", "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  EXPECT_TRUE(has(ran.out, "The Copper Lantern")) << ran.out;
  EXPECT_TRUE(has(ran.out, LONG_NAME)) << ran.out;
  EXPECT_TRUE(has(ran.out, "telnet.longhost.example.org:2323")) << ran.out;
  EXPECT_EQ(readFile(list), listBytes());
  // The set has to match exactly, so a history, lock or log created by a mere listing fails here.
  EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"RAZIZED.DAT"});
}

// The history only adds to a listing. When it cannot be opened as a database the boards are still
// printed and the exit code stays 0, with the reason on standard error.
TEST(ListCommand, AHistoryThatCannotBeReadLeavesOutTheStatesOnly) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  const std::string notADatabase = "no database, and it stays as it is\n";
  writeFile(dir.file("razized.db"), notADatabase);
  Ran ran = runRazized({"list", "--data", dir.path()});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  EXPECT_TRUE(has(ran.err, "the boards' states are left out")) << ran.err;
  EXPECT_TRUE(has(ran.err, "razized.db")) << ran.err;
  EXPECT_TRUE(has(ran.out, "The Copper Lantern")) << ran.out;
  // Without a history the column is left out with its heading, rather than shown with blank cells.
  EXPECT_FALSE(has(ran.out, "State")) << ran.out;
  // The bytes must survive: a program that creates its database anew on an open error would
  // destroy the sysop's file.
  EXPECT_EQ(readFile(dir.file("razized.db")), notADatabase);
}

// A missing list is no error. Standard output still holds valid JSON for a program that reads it,
// and the remark for people goes to standard error.
TEST(ListCommand, AMissingListIsEmptyAndIsNotCreated) {
  TempDir dir;
  Ran ran = runRazized({"list", "--data", dir.path(), "--format", "json"});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  EXPECT_EQ(ran.out, "[]\n");
  EXPECT_TRUE(has(ran.err, "the list is empty")) << ran.err;
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

// Runs the six formats in turn, each into its own file, and compares only the opening bytes of
// each with a known start, then looks for the long name anywhere in it.
TEST(ListCommand, OutputFileIsWrittenWholeInEveryFormat) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  // The exports go to a directory apart from the list, so the count of six at the end covers the
  // exports and nothing else.
  TempDir out;
  const std::pair<const char*, const char*> formats[] = {
      {"text", "#  Board name"},        {"csv", "bbsName,bbsSysop,"},
      {"json", "[\n  {\n    \"name\""}, {"syncterm", "; SyncTERM dialing directory"},
      {"qodem", "# Qodem Phonebook\n"}, {"html", "<!DOCTYPE html>"}};
  for (const auto& [format, start] : formats) {
    std::string path = out.file(std::string("list.") + format);
    Ran ran = runRazized({"list", "--data", dir.path(), "--format", format, "-o", path});
    EXPECT_EQ(ran.exit, EXIT_DONE) << format << ": " << ran.err;
    // With -o the content goes to the file alone; nothing is repeated on standard output.
    EXPECT_TRUE(ran.out.empty()) << format;
    std::string written = readFile(path);
    // The beginning is cut to the length of the expected start, so a mismatch prints just that
    // part and not the whole export.
    EXPECT_EQ(written.substr(0, std::string(start).size()), start) << format;
    // SyncTERM takes 30 characters of a name.
    std::string name = std::string(format) == "syncterm" ? LONG_NAME.substr(0, 30) : LONG_NAME;
    EXPECT_TRUE(has(written, name)) << format;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The permission is checked on the finished file, because a file made under a temporary name
    // with mode 0600 and then renamed would keep that mode.
    EXPECT_TRUE(info.st_mode & S_IROTH) << format << ": a web server must be able to read it";
  }
  EXPECT_EQ(filesIn(out.path()).size(), 6u);  // no temporary file left beside them
  // The same content as on standard output.
  Ran csv = runRazized({"list", "--data", dir.path(), "--format", "csv"});
  EXPECT_EQ(csv.out, readFile(out.file("list.csv")));
}

// Three failures that a calling script can tell apart by the exit code: an output that cannot be
// written, a list that cannot be read, and a wrong argument.
TEST(ListCommand, FailuresHaveTheirExitCodes) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  Ran noDirectory =
      runRazized({"list", "--data", dir.path(), "-o", dir.file("missing/dir/list.html")});
  EXPECT_EQ(noDirectory.exit, EXIT_OUTPUT);
  EXPECT_TRUE(has(noDirectory.err, "razized list:")) << noDirectory.err;

  TempDir broken;
  // A directory in the list's place makes reading fail for root too, which taking away permission
  // bits would not do.
  ASSERT_EQ(mkdir(broken.file("RAZIZED.DAT").c_str(), 0755), 0);  // not a file
  Ran unreadable = runRazized({"list", "--data", broken.path()});
  EXPECT_EQ(unreadable.exit, EXIT_LIST_FILE);
  EXPECT_TRUE(has(unreadable.err, "cannot read the list")) << unreadable.err;

  Ran badFormat = runRazized({"list", "--data", dir.path(), "--format", "xml"});
  EXPECT_EQ(badFormat.exit, EXIT_USAGE);
}

constexpr size_t TITLE_LONGEST = 80;  // characters

// A title given on the command line ends up inside markup and, when refused, inside an error
// message. The first half checks the escaping in the page, the second that a refused title is
// explained without being echoed raw.
TEST(ListCommand, TheWebPageTakesTheBbsNameAsItsTitle) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  Ran ran = runRazized(
      {"list", "--data", dir.path(), "--format", "html", "--title", "Harbor Lights \u00b7 <BBS>"});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  // The angle brackets become entities in both places where the title stands, while the middle dot
  // passes through as UTF-8.
  EXPECT_TRUE(has(ran.out, "<title>Harbor Lights \u00b7 &lt;BBS&gt;</title>")) << ran.out;
  EXPECT_TRUE(has(ran.out, "<h1>Harbor Lights \u00b7 &lt;BBS&gt;</h1>")) << ran.out;

  // Each refused title is paired with a piece of its message. \x1b is a raw escape; \xc2\x9b is
  // valid UTF-8, but for the control character U+009B; \x82 alone is a continuation byte without a
  // lead byte, so the text is not UTF-8 at all.
  const std::pair<std::string, std::string> refused[] = {
      {"", "cannot be empty"},
      {"Harbor\x1b[2J", "no control characters"},
      {"Harbor \xc2\x9b", "no control characters"},
      {"Caf\x82", "UTF-8"},
      {std::string(TITLE_LONGEST + 1, 'x'), "at most 80 characters"},
  };
  for (const auto& [title, why] : refused) {
    Ran bad = runRazized({"list", "--data", dir.path(), "--format", "html", "--title", title});
    EXPECT_EQ(bad.exit, EXIT_USAGE) << title;
    EXPECT_TRUE(has(bad.err, "--title")) << bad.err;
    EXPECT_TRUE(has(bad.err, why)) << bad.err;
    EXPECT_FALSE(has(bad.err, "\x1b")) << "the title's escape was echoed";
    // The arguments are judged before any of the page is printed, so a redirected output holds no
    // half page.
    EXPECT_TRUE(bad.out.empty()) << bad.out;
  }
  // 80 characters of two bytes each are a title.
  std::string longest;
  for (size_t i = 0; i < TITLE_LONGEST; ++i) longest += "\u00e9";
  EXPECT_EQ(runRazized({"list", "--data", dir.path(), "--format", "html", "--title", longest}).exit,
            EXIT_DONE);
}

// Names the list in three ways: by its plain path, by a path with "/./" in it, and through a
// symbolic link. Comparing path strings would catch only the first, and the other two would let an
// export overwrite the boards.
TEST(ListCommand, AnExportNeverReplacesTheListItself) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  ASSERT_EQ(symlink(dir.file("RAZIZED.DAT").c_str(), dir.file("alias.dat").c_str()), 0);
  for (const std::string& output :
       {dir.file("RAZIZED.DAT"), dir.path() + "/./RAZIZED.DAT", dir.file("alias.dat")}) {
    Ran ran = runRazized({"list", "--data", dir.path(), "--format", "csv", "-o", output});
    EXPECT_EQ(ran.exit, EXIT_USAGE) << output;
    EXPECT_TRUE(has(ran.err, "is the list itself")) << ran.err;
    // Read after each attempt, so a failure points to the spelling that got through.
    EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), listBytes()) << output;
  }
}

// Nor any other file razized keeps beside the list: the history and SQLite's files, the lock
// (two rewrites could then run at once), the log and the temporary files of a rewrite; by name,
// through a link, or as another name of the same file.
TEST(ListCommand, AnExportNeverReplacesAFileOfRazizedsOwn) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  // The last two stand for temporary files, whose names end in six changing characters. They have
  // to be recognised by their pattern, as no fixed list of names could hold them.
  const std::vector<std::string> own = {
      "razized.db",      "razized.db-wal", "razized.db-shm",        "razized.db-journal",
      "RAZIZED.DAT.LCK", "razized.log",    "RAZIZED.DAT.tmpAb12Cd", "RAZIZED.DAT.LCK.newXy34Zw"};
  // Each file gets its own name as content, so the check at the end notices a file that was
  // emptied as well as one that was swapped with another.
  for (const std::string& name : own) writeFile(dir.file(name), "kept " + name);
  ASSERT_EQ(symlink(dir.file("razized.db").c_str(), dir.file("history-link").c_str()), 0);
  // A hard link has no target to follow: "lock-alias" and the lock are two equal names of one
  // inode. Only comparing the files' identity, not their resolved paths, shows that they are the
  // same.
  ASSERT_EQ(link(dir.file("RAZIZED.DAT.LCK").c_str(), dir.file("lock-alias").c_str()), 0);
  // Eleven outputs in all: the eight names, one path with "/./", the symbolic link and the hard
  // link.
  std::vector<std::string> outputs;
  for (const std::string& name : own) outputs.push_back(dir.file(name));
  outputs.push_back(dir.path() + "/./razized.db");
  outputs.push_back(dir.file("history-link"));
  outputs.push_back(dir.file("lock-alias"));
  for (const std::string& output : outputs) {
    Ran ran = runRazized({"list", "--data", dir.path(), "--format", "csv", "-o", output});
    EXPECT_EQ(ran.exit, EXIT_USAGE) << output;
    EXPECT_TRUE(has(ran.err, "is razized's own")) << ran.err;
  }
  // Checked once after all the attempts, since none of them may have changed any of the eight
  // files.
  for (const std::string& name : own) EXPECT_EQ(readFile(dir.file(name)), "kept " + name) << name;
  // A file of such a name elsewhere is no file of the list's.
  TempDir elsewhere;
  // The name razized.db is refused only beside the list. In another directory it is an ordinary
  // output file, and the export succeeds.
  Ran ran = runRazized({"list", "--data", dir.path(), "-o", elsewhere.file("razized.db")});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
}

// What is at -o and no regular file is written into as a shell's ">" would, never replaced; and
// what cannot be written into so is refused.
TEST(ListCommand, AnExportWritesIntoADeviceOrAFifoAndNeverReplacesIt) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  // Making a device node needs privileges that an ordinary user lacks, so this part runs for root
  // alone; the FIFO and directory parts run for everyone.
  if (::geteuid() == 0) {
    // A null device of the test's own, never the system's: a faulty export replaces it.
    std::string null = dir.file("null");
    // On Linux, major 1 and minor 3 are the null device.
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    Ran toNull = runRazized({"list", "--data", dir.path(), "-o", null});
    EXPECT_EQ(toNull.exit, EXIT_DONE) << toNull.err;
    struct stat device {};
    ASSERT_EQ(::stat(null.c_str(), &device), 0);
    // An export that writes a temporary file and renames it over the output would leave a regular
    // file here, and the exit code alone would not show it.
    EXPECT_TRUE(S_ISCHR(device.st_mode));
  }

  std::string fifo = dir.file("export.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No process reads it: refused at once, not waited on.
  Ran unread = runRazized({"list", "--data", dir.path(), "-o", fifo});
  // A plain open for writing would block until a reader came. This run has to end by itself with
  // the code for an output failure.
  EXPECT_EQ(unread.exit, EXIT_OUTPUT);
  EXPECT_TRUE(has(unread.err, "no process reads")) << unread.err;
  // The test itself is the reader. O_NONBLOCK lets this open return although no writer exists yet,
  // and the descriptor has to stay open during the next run so that the program finds a reader.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Nothing is read from the FIFO until the program has ended, so the whole export must fit in the
  // pipe's buffer. The two boards do; a much longer list could make the program wait for this test
  // and the test for it.
  Ran read = runRazized({"list", "--data", dir.path(), "--format", "csv", "-o", fifo});
  EXPECT_EQ(read.exit, EXIT_DONE) << read.err;
  std::string got;
  char buffer[4096];
  // The writer has closed its end by now, so read returns 0 once the buffered bytes are taken. An
  // error gives -1 and ends the loop as well.
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(reader);
  EXPECT_TRUE(has(got, LONG_NAME)) << got;
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  // As with the device, the FIFO must still be one after the export, not a regular file renamed
  // over it.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  ASSERT_EQ(mkdir(dir.file("a-directory").c_str(), 0755), 0);
  Ran directory = runRazized({"list", "--data", dir.path(), "-o", dir.file("a-directory")});
  EXPECT_EQ(directory.exit, EXIT_OUTPUT);
  EXPECT_TRUE(has(directory.err, "a directory")) << directory.err;
  // Not even a temporary file may be left inside the directory that was named as output.
  EXPECT_EQ(filesIn(dir.file("a-directory")), std::set<std::string>{});
}

// A list larger than the door reads is refused by the commands too, as the door refuses it.
TEST(ListCommand, AListLargerThanTheDoorReadsIsRefused) {
  TempDir dir;
  // The filler alone is as long as the limit, so together with the two boards the file is over it
  // whatever the limit's value is.
  writeFile(dir.file("RAZIZED.DAT"), listBytes() + std::string(LIST_FILE_MAX_BYTES, 'x') + "\n");
  for (const char* command : {"list", "check"}) {
    Ran ran = runRazized({command, "--data", dir.path()});
    EXPECT_EQ(ran.exit, EXIT_LIST_FILE) << command;
    EXPECT_TRUE(has(ran.err, "larger than")) << command << ": " << ran.err;
  }
}

// The plan is what a sysop decides on, so its lines, reasons and totals are checked in detail. A
// second list directory without a RAZIZED.DAT then checks that a dry run doesn't create one.
TEST(ImportCommand, DryRunPrintsThePlanAndWritesNothing) {
  TempDir dir;
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, listBytes());
  writeFile(dir.file("bbslist.csv"), TBG_FIXTURE);
  Ran ran = runRazized({"import", dir.file("bbslist.csv"), "--dry-run", "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  for (const char* line : {"(Telnet BBS Guide CSV)", "add   line 2  Harbor Lights BBS",
                           "as board 3", "skip  line 5  Copper Lantern BBS",
                           "duplicate of board 1 \"The Copper Lantern\" (same name)",
                           "skip  line 6  A Board With A Name Far Too Long For The Door",
                           "duplicate of board 2", "skip  line 7  -", "no name",
                           "skip  line 8  Harbor Twin", "added by this import from line 2",
                           "7 boards read: 3 to add, 4 to skip. The list holds 2 boards, and "
                           "would then hold 5.",
                           "Dry run: nothing was written."}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  EXPECT_EQ(readFile(list), listBytes());
  // Neither a history nor a lock file appears, so a dry run leaves no trace beside the list.
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"RAZIZED.DAT", "bbslist.csv"}));

  TempDir empty;
  writeFile(empty.file("list.json"), "[{\"name\": \"Only\", \"host\": \"only.example.org\"}]");
  Ran fresh = runRazized({"import", empty.file("list.json"), "--dry-run", "--data", empty.path()});
  EXPECT_EQ(fresh.exit, EXIT_DONE) << fresh.err;
  // Numbering starts at 1 when there is no list yet, and a JSON source is counted in entries
  // instead of lines.
  EXPECT_TRUE(has(fresh.out, "add   entry 1  Only  as board 1")) << fresh.out;
  EXPECT_FALSE(fileExists(empty.file("RAZIZED.DAT")));
}

// A web terminal's list: keyed name, software, host, port, protocol and encoding, with one
// entry that has no address at all.
TEST(ImportCommand, AJsonListOfOtherKeysIsReadAndWhatIsMissingIsSaid) {
  TempDir dir;
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, listBytes());
  writeFile(dir.file("bbs.json"),
            R"([{"name": "Neon Harbor", "software": "Mystic", "host": "neon.example.org",
                 "port": 2300, "protocol": "telnet", "encoding": "cp437"},
                {"name": "Ghost Board", "software": "Synchronet", "encoding": "utf-8"}])");
  Ran ran = runRazized({"import", dir.file("bbs.json"), "--data", dir.path()});
  // One refused entry doesn't fail the import: the other board is added and the exit code is still
  // that of success.
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  // The first column is as wide as the longest action in the plan plus two spaces. "refuse" makes
  // it 8, so "add" is followed by five spaces; in a plan of only "add" and "skip" it is 6, and
  // three follow.
  for (const char* line :
       {"add     entry 1  Neon Harbor  as board 3", "refuse  entry 2  Ghost Board  no address",
        "Keys skipped: encoding (2 entries)", "2 boards read: 1 to add, 1 refused, 0 to skip."}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  // The board is written as ten lines like those before it, with the port joined to the host and
  // empty lines for what the entry doesn't give.
  EXPECT_EQ(readFile(list),
            listBytes() + "Neon Harbor\n\nneon.example.org:2300\n\nMystic\n\n\n\n\n\n");
}

// The boards of the fixture that the import adds, as RAZIZED.DAT holds them: the Telnet BBS
// Guide's columns in the list's fields, a port other than 23 after the address, a phone number
// where there is no address, the web address and the new users' login in the notes.
const std::string FIXTURE_ADDED =
    "Harbor Lights BBS\n\nharbor.example.org:2323\n\nMystic\nKeeper\nPortland, OR, USA\n\n"
    "https://harbor.example.org\nNew users: NEW; SSH port: 22\n"
    "Quiet Cove\n\ncove.example.net\n\nSynchronet\nSmith, Jo\nSalem\n\n\n\n"
    "Dial-Up Den\n\n555-555-0199\n\nWildcat!\nOld Timer\nBend, OR\n\n\n\n";

// Follows one import from the plan through the list file to the history, then runs it again to
// show that repeating it changes nothing.
TEST(ImportCommand, TheBoardsLandFieldByFieldAndAreOneImportInTheHistory) {
  TempDir dir;
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, listBytes());
  writeFile(dir.file("bbslist.csv"), TBG_FIXTURE);
  Ran ran = runRazized({"import", dir.file("bbslist.csv"), "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  EXPECT_EQ(ran.err, "");
  // The list's own boards byte for byte, then the three added, in the plan's order.
  EXPECT_EQ(readFile(list), listBytes() + FIXTURE_ADDED);
  for (const char* line :
       {"add   line 2  Harbor Lights BBS", "skip  line 5  Copper Lantern BBS",
        "7 boards read: 3 to add, 4 to skip.", "Imported 3 boards; the list holds 5.\n",
        "Recorded in the history as change 1.\n"}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  EXPECT_FALSE(has(ran.out, "Dry run")) << ran.out;
  // The plan has to come before the result. A missing "Plan: " would give npos, the largest
  // position, and fail here too.
  EXPECT_LT(ran.out.find("Plan: "), ran.out.find("Imported 3 boards")) << ran.out;
  // Looks for remains by name only, because a real import may leave the history and a lock file in
  // the directory.
  for (const std::string& name : filesIn(dir.path())) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
  }

  Ran summary = runRazized({"history", "--data", dir.path()});
  // The whole import is one change, so the summary gives one count and the source file instead of
  // a line for each board.
  EXPECT_TRUE(has(summary.out, "imported 3 boards from " + dir.file("bbslist.csv") + " (change 1)"))
      << summary.out;
  // The boards of change 1.
  Ran history = runRazized({"history", "1", "--data", dir.path()});
  EXPECT_EQ(history.exit, EXIT_DONE) << history.err;
  std::string source = " from " + dir.file("bbslist.csv") + "\n";
  for (const char* name : {"Harbor Lights BBS", "Quiet Cove", "Dial-Up Den"}) {
    EXPECT_TRUE(has(history.out, "imported \"" + std::string(name) + "\"" + source)) << name << "\n"
                                                                                     << history.out;
  }
  // Harbor Twin was skipped as a duplicate within the file. The history holds what was written,
  // not what was read.
  EXPECT_FALSE(has(history.out, "Harbor Twin")) << history.out;

  // Again: every board is a duplicate now; nothing is written and nothing recorded.
  Ran again = runRazized({"import", dir.file("bbslist.csv"), "--data", dir.path()});
  EXPECT_EQ(again.exit, EXIT_DONE) << again.err;
  // The three boards added before now count as duplicates, so the 4 skips become 7.
  EXPECT_TRUE(has(again.out, "0 to add, 7 to skip")) << again.out;
  EXPECT_TRUE(has(again.out, "Nothing to add: the list is as it was.")) << again.out;
  EXPECT_EQ(readFile(list), listBytes() + FIXTURE_ADDED);
  // Equal output of the history before and after shows that no empty change 2 was recorded.
  EXPECT_EQ(runRazized({"history", "--data", dir.path()}).out, summary.out);
}

// The list starts two boards below its maximum of 158. The import fills those places in the file's
// order and names what was left out, and this counts as success.
TEST(ImportCommand, AnImportPast158BoardsAddsWhatFitsAndReportsTheRest) {
  TempDir dir;
  std::string bytes;
  for (int i = 1; i <= 156; ++i) {
    // Three lines here and seven empty ones make the ten lines of a board. The addresses differ as
    // well as the names, so none of these boards duplicates another.
    bytes += "Board " + std::to_string(i) + "\n\nb" + std::to_string(i) + ".example\n" +
             std::string(7, '\n');
  }
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, bytes);
  writeFile(dir.file("bbslist.csv"), TBG_FIXTURE);
  Ran ran = runRazized({"import", dir.file("bbslist.csv"), "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  for (const char* line :
       {"add   line 2  Harbor Lights BBS", "as board 157", "add   line 3  Quiet Cove",
        "as board 158", "skip  line 4  Dial-Up Den", "list full (158 boards)",
        "7 boards read: 2 to add, 5 to skip.", "Imported 2 boards; the list holds 158.",
        "did not fit: the list holds at most 158. Choose which with --match TEXT"}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  // The expected addition is cut before "Dial-Up Den", which leaves the two whole boards ahead of
  // it. Nothing of the third may be written.
  EXPECT_EQ(readFile(list), bytes + FIXTURE_ADDED.substr(0, FIXTURE_ADDED.find("Dial-Up Den")));
}

// Covers the options that narrow an import, --match, --limit and --kind, and the refusal of values
// they cannot take.
TEST(ImportCommand, TheSysopChoosesWhichBoardsComeIn) {
  TempDir dir;
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, listBytes());
  writeFile(dir.file("bbslist.csv"), TBG_FIXTURE);
  // The pattern is in capitals, while the board's software is "Synchronet" and its name lacks the
  // word. Case is therefore ignored and other fields than the name are searched. 7 - 5 = 2 boards
  // match, and the limit lets one of them in.
  Ran ran = runRazized({"import", dir.file("bbslist.csv"), "--match", "SYNCHRONET", "--limit", "1",
                        "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  for (const char* line : {"add   line 3  Quiet Cove",
                           "5 boards of the file left out: not "
                           "matching --match \"SYNCHRONET\"",
                           "Imported 1 board; the list holds 3."}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  Ran bad =
      runRazized({"import", dir.file("bbslist.csv"), "--kind", "gopher", "--data", dir.path()});
  EXPECT_EQ(bad.exit, EXIT_USAGE);
  // A limit of 0 is a usage error, so it cannot be mistaken for "no limit" or for an import that
  // does nothing.
  Ran zero = runRazized({"import", dir.file("bbslist.csv"), "--limit", "0", "--data", dir.path()});
  EXPECT_EQ(zero.exit, EXIT_USAGE);
}

// A status site's Qodem phone book: read entry by entry, by its content or by --format qodem.
TEST(ImportCommand, AQodemPhoneBookIsReadEntryByEntry) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  writeFile(dir.file("fonebook.txt"),
            "# Qodem Phonebook\n\n[entry]\nname=Neon Harbor\naddress=neon.example.org\nport=2300\n"
            "method=TELNET\nkeybindings_filename=\n\n[entry]\nname=Shell Haven\n"
            "address=shell.example.org\nport=22\nusername=guest\npassword=secret\nmethod=SSH\n"
            "keybindings_filename=\n");
  // The first round gives no format, so the program has to tell it from the content; the second
  // names it. Both must give the same plan, and as dry runs they leave the list unchanged for the
  // next round.
  for (std::vector<std::string> format :
       {std::vector<std::string>{}, std::vector<std::string>{"--format", "qodem"}}) {
    std::vector<std::string> args = {"import", dir.file("fonebook.txt"), "--dry-run", "--data",
                                     dir.path()};
    args.insert(args.end(), format.begin(), format.end());
    Ran ran = runRazized(args);
    EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
    for (const char* line : {"(Qodem phone book)", "add   line 3   Neon Harbor",
                             "add   line 10  Shell Haven", "2 boards read: 2 to add"}) {
      EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
    }
  }
  Ran ran = runRazized({"import", dir.file("fonebook.txt"), "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  std::string list = readFile(dir.file("RAZIZED.DAT"));
  EXPECT_TRUE(has(list, "Neon Harbor\n\nneon.example.org:2300\n")) << list;
  // The SSH method becomes a scheme in the address, together with the user name. Port 22 is the
  // default of SSH and is left out, whereas the telnet board above keeps its 2300.
  EXPECT_TRUE(has(list, "Shell Haven\n\nssh://guest@shell.example.org\n")) << list;
  // The phone book's password must not reach the list file.
  EXPECT_FALSE(has(list, "secret"));
}

// The guide's list of next month: a board moved to another port and sysop, one new board.
TEST(ImportCommand, UpdateChangesTheBoardsThatDifferInOneRewriteAndRestoreUndoesIt) {
  TempDir dir;
  std::string list = dir.file("RAZIZED.DAT");
  writeFile(list, listBytes());
  writeFile(dir.file("bbslist.csv"),
            "bbsName,bbsSysop,TelnetAddress,bbsPort,location,software\r\n"
            "Copper Lantern BBS,Lamplighter Two,lantern.example.com,2323,Harbor Bend,Mystic\r\n"
            "Brand New,Newcomer,new.example.org,23,Elsewhere,ENiGMA\r\n");
  // The dry run comes first, on the same list, so that its plan can be compared with the plan of
  // the real run below.
  Ran dry = runRazized(
      {"import", dir.file("bbslist.csv"), "--update", "--dry-run", "--data", dir.path()});
  EXPECT_EQ(dry.exit, EXIT_DONE) << dry.err;
  EXPECT_EQ(readFile(list), listBytes());
  Ran ran = runRazized({"import", dir.file("bbslist.csv"), "--update", "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_DONE) << ran.err;
  // "update" is as long as "refuse", so the action column is 8 wide again. The import is recorded
  // as two changes, the updated lines as change 1 and the new board as change 2, which lets the
  // updates be undone alone.
  for (const char* line :
       {"update  line 2  Copper Lantern BBS  board 1 \"The Copper Lantern\": address: "
        "555-555-0142 \u2192 lantern.example.com:2323; software: Synchronet \u2192 Mystic; sysop: "
        "Lamplighter \u2192 Lamplighter Two",
        "add     line 3  Brand New", "2 boards read: 1 to add, 1 to update, 0 to skip.",
        "Imported 1 board, updated 1 board; the list holds 3.",
        "The updates are recorded in the history as change 1; razized restore 1 puts the old "
        "lines back.",
        "Recorded in the history as change 2."}) {
    EXPECT_TRUE(has(ran.out, line)) << line << "\n" << ran.out;
  }
  // The dry run's plan is the same plan.
  EXPECT_EQ(dry.out.substr(0, dry.out.find("Dry run")),
            ran.out.substr(0, ran.out.find("Imported")));
  BoardRecord before = fixtureListBoard();
  std::string oldLines;
  for (const std::string& field : before.fields) oldLines += field + "\n";
  // Only the address, the software and the sysop are replaced. The board keeps the list's name
  // "The Copper Lantern", although the file calls it "Copper Lantern BBS".
  BoardRecord after = before;
  after.fields[2] = "lantern.example.com:2323";
  after.fields[4] = "Mystic";
  after.fields[5] = "Lamplighter Two";
  std::string newLines;
  for (const std::string& field : after.fields) newLines += field + "\n";
  // What follows the first board in the list, here the long-named one, which the rewrite must pass
  // on byte for byte.
  std::string rest = listBytes().substr(oldLines.size());
  EXPECT_EQ(
      readFile(list),
      newLines + rest + "Brand New\n\nnew.example.org\n\nENiGMA\nNewcomer\nElsewhere\n\n\n\n");
  // Restores change 1 only. The old lines return to board 1, while "Brand New", which belongs to
  // change 2, stays in the list.
  Ran restore = runRazized({"restore", "1", "--data", dir.path()});
  EXPECT_EQ(restore.exit, EXIT_DONE) << restore.err << restore.out;
  EXPECT_EQ(readFile(list),
            listBytes() + "Brand New\n\nnew.example.org\n\nENiGMA\nNewcomer\nElsewhere\n\n\n\n");
}

// The list matters more than its history. The boards are written even when the history cannot be,
// and a separate exit code and message tell the sysop that the record is lacking.
TEST(ImportCommand, AHistoryThatCannotBeWrittenIsToldAndTheBoardsStillLand) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  writeFile(dir.file("razized.db"), "not a database\n");
  writeFile(dir.file("bbslist.csv"), TBG_FIXTURE);
  Ran ran = runRazized({"import", dir.file("bbslist.csv"), "--data", dir.path()});
  EXPECT_EQ(ran.exit, EXIT_HISTORY) << ran.err;
  EXPECT_TRUE(has(ran.err, "the boards are in the list, but")) << ran.err;
  EXPECT_TRUE(has(ran.err, "the history does not know this import")) << ran.err;
  EXPECT_TRUE(has(ran.out, "Imported 3 boards; the list holds 5.")) << ran.out;
  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), listBytes() + FIXTURE_ADDED);
  // The file that is no database is left as it was, not replaced by a new one.
  EXPECT_EQ(readFile(dir.file("razized.db")), "not a database\n");
}

// One file that an import must refuse. An empty fileName means that no file is written and the
// import is given a path that doesn't exist. The content is a std::string because it may hold NUL
// bytes, and says is a part of the expected error.
struct BadImportCase {
  const char* what;
  const char* fileName;
  std::string bytes;
  std::vector<std::string> extra;  // more arguments
  const char* says;
};

// True when text holds a byte that a terminal takes for a control: C0 and C1 controls, raw or
// as UTF-8, and bytes that are no UTF-8 at all (0x9B is a CSI to some terminals).
bool reachesTheTerminal(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // char may be signed, and 0x9B would then be negative and count as less than 0x20. As
    // unsigned, the comparisons below see the byte's real value.
    unsigned char byte = static_cast<unsigned char>(text[i]);
    // The output consists of lines, so the newline is the one control byte allowed; a tab or a
    // carriage return counts as a control.
    if (byte == '\n') continue;
    if (byte < 0x20 || byte == 0x7F || byte == 0xFF || byte == 0xFE) return true;
    // U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F. From 0xA0 on, the second byte
    // gives a printable character, such as 0xC2 0xB7 for the middle dot.
    if (byte == 0xC2 && i + 1 < text.size()) {
      unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next < 0xA0) return true;
    }
    if (byte >= 0x80 && byte < 0xC0 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80)) {
      return true;  // a continuation byte that follows no lead byte
    }
  }
  return false;
}

// A file's name and the text of a file that an error quotes are shown without their control
// bytes: a name that sets the terminal's title and clears its screen, and a JSON file whose
// parser error quotes raw 0x9B and 0xFF bytes.
TEST(ImportCommand, NoControlByteOfAFileOrItsNameReachesTheTerminal) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  // The literal is split after \x9b because a hex escape takes all the hex digits that follow it,
  // and would swallow the 2 of "2J".
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[2J\x9b"
      "2Jlist";
  std::string csv = dir.file(hostile + ".csv");
  writeFile(csv, "bbsName,TelnetAddress\nNew Board,new.example.org\n");
  std::string json = dir.file(hostile + ".json");
  writeFile(json, "[{\"name\": \"ab\x9b\xff\x1b[2J\"}]");
  // Four ways for the name to be printed: in a plan, in the report of a real import, in a parser's
  // error and in the error for a file that isn't there. Standard output and standard error are
  // both checked each time.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"import", csv, "--dry-run"},
                                             {"import", csv},
                                             {"import", json, "--format", "json"},
                                             {"import", dir.file(hostile + ".missing")}}) {
    std::vector<std::string> argv = args;
    argv.insert(argv.end(), {"--data", dir.path()});
    Ran ran = runRazized(argv);
    SCOPED_TRACE(args[1]);
    EXPECT_FALSE(reachesTheTerminal(ran.out)) << ran.out;
    EXPECT_FALSE(reachesTheTerminal(ran.err)) << ran.err;
    // Without this, a program that never printed the name would pass the two checks above. "owned"
    // is plain letters and has to survive the removal of the control bytes.
    EXPECT_TRUE(has(ran.out + ran.err, "owned")) << ran.out << ran.err;  // the name is there
  }
}

// A FIFO that no process writes is refused at once, not waited on in its open.
TEST(ImportCommand, AFifoIsReadWithoutWaitingForAWriter) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  std::string fifo = dir.file("bbslist.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Ran unwritten = runRazized({"import", fifo, "--dry-run", "--data", dir.path()});
  // The refusal has the code of an input that cannot be read, the same as for a missing or
  // malformed file.
  EXPECT_EQ(unwritten.exit, EXIT_INPUT);
  EXPECT_TRUE(has(unwritten.err, "nothing to read")) << unwritten.err;

  EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), listBytes());
}

TEST(ImportCommand, BadFilesAreRefusedWithAClearErrorAndTheListUntouched) {
  const BadImportCase cases[] = {
      {"malformed csv",
       "bbslist.csv",
       "bbsName, location\nGood, Here\nBad \"x\", y\n",
       {},
       "bbslist.csv, line 3, column 5: a stray quote"},
      {"json not an array",
       "list.json",
       "{\"name\": \"x\"}",
       {},
       "line 1, column 1: the file must be an array of boards"},
      {"binary",
       "picture.png",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       {},
       "line 3, column 1: a NUL byte: this is a binary file"},
      {"binary given a format",
       "picture.png",
       std::string("\x89PNG\0", 5),
       {"--format", "tbg-csv"},
       "binary file"},
      {"unknown kind", "notes.txt", "just some words\n", {}, "cannot tell what kind of list"},
      {"missing", "", "", {}, "No such file"},
  };
  for (const BadImportCase& c : cases) {
    // Each case runs as a dry run and as a real import, in a fresh directory each time, so the
    // file is shown to be refused before anything is written.
    for (bool dryRun : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dryRun ? ", dry run" : ""));
      TempDir dir;
      writeFile(dir.file("RAZIZED.DAT"), listBytes());
      std::string file = dir.file(*c.fileName ? c.fileName : "missing.csv");
      if (*c.fileName) writeFile(file, c.bytes);
      std::vector<std::string> args = {"import", file, "--data", dir.path()};
      if (dryRun) args.push_back("--dry-run");
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      // Taken just before the run and after the input is in place, so it suits the case without an
      // input file too.
      std::set<std::string> before = filesIn(dir.path());
      Ran ran = runRazized(args);
      EXPECT_EQ(ran.exit, EXIT_INPUT);
      EXPECT_TRUE(has(ran.err, c.says)) << ran.err;
      EXPECT_TRUE(has(ran.err, "nothing was written")) << ran.err;
      // No part of a plan may be printed for a file that was refused halfway through.
      EXPECT_TRUE(ran.out.empty()) << ran.out;
      EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), listBytes());
      EXPECT_EQ(filesIn(dir.path()), before);  // no history, no lock, no temporary file
    }
  }
}

TEST(ImportCommand, AFiftyMegabyteFileIsRefused) {
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"), listBytes());
  std::string file = dir.file("huge.csv");
  writeFile(file, TBG_FIXTURE);
  // truncate extends the file to 50 MiB with zero bytes, without writing them. The beginning is
  // still a valid CSV, and the expected message speaks of the size and not of the NUL bytes, so
  // the size has to be noticed first.
  ASSERT_EQ(truncate(file.c_str(), 50 * 1024 * 1024), 0);
  for (bool dryRun : {true, false}) {
    std::vector<std::string> args = {"import", file, "--data", dir.path()};
    if (dryRun) args.push_back("--dry-run");
    Ran ran = runRazized(args);
    EXPECT_EQ(ran.exit, EXIT_INPUT) << dryRun;
    EXPECT_TRUE(has(ran.err, "larger than 8 MiB")) << ran.err;
    EXPECT_EQ(readFile(dir.file("RAZIZED.DAT")), listBytes());
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"RAZIZED.DAT", "huge.csv"}));
  }
}

// Help goes to standard output with the exit code of success. The texts checked are those a
// script's author relies on: the format names, the options and the numbers of the exit codes.
TEST(ListCommands, HelpNamesFormatsAndExitCodes) {
  Ran top = runRazized({"--help"});
  EXPECT_EQ(top.exit, EXIT_DONE);
  EXPECT_TRUE(has(top.out, "Show the board list")) << top.out;
  EXPECT_TRUE(has(top.out, "Merge the boards of another list")) << top.out;
  Ran list = runRazized({"list", "--help"});
  EXPECT_EQ(list.exit, EXIT_DONE);
  for (const char* part : {"text|csv|json|syncterm|qodem|html", "--output", "--data", "Exit codes",
                           "9  the output file"}) {
    EXPECT_TRUE(has(list.out, part)) << part << "\n" << list.out;
  }
  Ran import = runRazized({"import", "--help"});
  EXPECT_EQ(import.exit, EXIT_DONE);
  for (const char* part : {"auto|tbg-csv|json|syncterm|qodem|dat", "--dry-run", "158 boards",
                           "8  FILE cannot be read"}) {
    EXPECT_TRUE(has(import.out, part)) << part << "\n" << import.out;
  }
  // An option alone is not enough: without a FILE the import is a usage error.
  Ran noFile = runRazized({"import", "--dry-run"});
  EXPECT_EQ(noFile.exit, EXIT_USAGE);
}

// In a terminal of 80 columns the text table is cut to fit it; through a pipe it is whole.
TEST(ListCommand, TheTextTableFitsTheTerminalItIsShownIn) {
  TempDir dir;
  // Each line fits a field, but side by side the address and the two notes are far wider than 80
  // columns, so the table must really be cut.
  writeFile(dir.file("RAZIZED.DAT"),
            "Wide Board\n2\na-very-long-address.example.org:2323\n33600\nMystic BBS v1.12 A48\n"
            "Sysop Name\nSomewhere Far\n24h\na first note of forty characters, nearly\n"
            "and a second one that is forty long too\n");
  StartOptions options;
  options.args = {"list", "--data", dir.path()};
  auto shown = DoorProcess::program(razizedBinary(), options);
  ASSERT_TRUE(shown->readToEnd(10000));
  const std::string& out = shown->output();
  // Without this an empty output would pass, since the loop below would have no line to measure.
  ASSERT_NE(out.find("Wide Board"), std::string::npos) << out;
  // The terminal turns each newline into "\r\n", so lines are split there and the next one starts
  // two bytes further on. A last line without an ending runs to the end of the output, and the
  // step past it ends the loop.
  for (size_t at = 0, end; at < out.size(); at = end + 2) {
    end = out.find("\r\n", at);
    if (end == std::string::npos) end = out.size();
    // The width is counted in characters, because a character of several bytes still takes fewer
    // columns than bytes.
    EXPECT_LE(characterCount(out.substr(at, end - at)), 80u) << out.substr(at, end - at);
  }
  // The same list through a pipe has no width to fit, so the last note, cut or dropped in the
  // terminal, is there in full.
  Ran piped = runRazized({"list", "--data", dir.path()});
  EXPECT_NE(piped.out.find("and a second one that is forty long too"), std::string::npos)
      << piped.out;
}
}  // namespace
}  // namespace razized
