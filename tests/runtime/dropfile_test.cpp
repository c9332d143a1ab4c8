// Drop files: the good layouts of DOOR32.SYS and DOOR.SYS, and damaged files of every kind.
#include "runtime/dropfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "bytes.h"

namespace razized {
namespace {

using Comm = DropInfo::Comm;

// A test name made of the case's description.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
  // GoogleTest takes only letters, digits and underscores in these names and wants them unique
  // within a suite, so descriptions in one table must still differ after the conversion.
  return testNameOf(param.param.what);
}

// The last line gets its line end too, so text appended to the result starts a line of its own.
std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const auto& line : lines) out += line + end;
  return out;
}

std::vector<std::string> door32Lines() {
  return {"2", "7", "38400", "Some BBS 1.0", "12", "Ann Example", "annex", "100", "45", "1", "3"};
}

// A 52-line DOOR.SYS as GAP-style software writes it.
std::vector<std::string> doorSysLines() {
  std::vector<std::string> lines = {"COM0:SOCKET9",
                                    "38400",
                                    "8",
                                    "2",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Bob Sample",
                                    "Testville",
                                    "555-0100",
                                    "555-0101",
                                    "SECRET",
                                    "110",
                                    "12",
                                    "01/02/93",
                                    "3600",
                                    "60",
                                    "GR",
                                    "24",
                                    "N",
                                    "1",
                                    "1",
                                    "12/31/99",
                                    "4",
                                    "Z",
                                    "0",
                                    "0",
                                    "0",
                                    "9999"};
  while (lines.size() < 52) lines.push_back("");
  return lines;
}

// The expected handle is -1 wherever comm is not Socket.
struct Door32Case {
  const char* what;
  std::vector<std::string> lines;
  Comm comm;
  int handle;
  std::string name;
  int minutes;
  int node;
};

void PrintTo(const Door32Case& c, std::ostream* os) {
  *os << c.what;
}

class Door32Good : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32Good, Parses) {
  const auto& c = GetParam();
  // Both line ends must give the same values; a CR left on a line would otherwise end up in the
  // name or spoil a number.
  for (const char* end : {"\r\n", "\n"}) {
    std::string error;
    auto info = parseDoor32Sys(joinLines(c.lines, end), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->comm, c.comm);
    EXPECT_EQ(info->handle, c.handle);
    EXPECT_EQ(info->callerName, c.name);
    EXPECT_EQ(info->minutesLeft, c.minutes);
    EXPECT_EQ(info->node, c.node);
  }
}

// The line is counted from 1, as in the parser's error messages, and must exist, since the index
// is not checked. The list is taken by value, so calls can be nested to change several lines.
std::vector<std::string> with(std::vector<std::string> lines, int line, std::string value) {
  lines[line - 1] = std::move(value);
  return lines;
}

// A handle that is a number but no usable descriptor is not an error: 0, -1 and a twenty-digit
// value too big for 64 bits all give Stdio and -1. Zero minutes is a valid value and must come
// through as 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Door32Good,
    ::testing::Values(
        Door32Case{"telnet socket", door32Lines(), Comm::Socket, 7, "annex", 45, 3},
        Door32Case{"local", with(door32Lines(), 1, "0"), Comm::Local, -1, "annex", 45, 3},
        Door32Case{"serial", with(door32Lines(), 1, "1"), Comm::Stdio, -1, "annex", 45, 3},
        Door32Case{"telnet without a handle", with(door32Lines(), 2, "0"), Comm::Stdio, -1, "annex",
                   45, 3},
        Door32Case{"no alias: real name", with(door32Lines(), 7, ""), Comm::Socket, 7,
                   "Ann Example", 45, 3},
        Door32Case{"spaces around values", with(with(door32Lines(), 9, " 45 "), 7, " annex\t"),
                   Comm::Socket, 7, "annex", 45, 3},
        Door32Case{"no time left", with(door32Lines(), 9, "0"), Comm::Socket, 7, "annex", 0, 3},
        // ENiGMA writes handle -1 in both of its door modes; a handle that is no descriptor
        // leaves the caller on standard input and output.
        Door32Case{"negative handle", with(door32Lines(), 2, "-1"), Comm::Stdio, -1, "annex", 45,
                   3},
        Door32Case{"huge handle", with(door32Lines(), 2, "99999999999999999999"), Comm::Stdio, -1,
                   "annex", 45, 3}),
    caseName<Door32Case>);

TEST(DropFiles, DosEndOfFileMarkerEndsTheText) {
  std::string error;
  // The marker follows the last line end, so it stands where a twelfth line would begin.
  auto a = parseDoor32Sys(joinLines(door32Lines(), "\r\n") + "\x1A", error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->node, 3);
  auto b = parseDoorSys(joinLines(doorSysLines(), "\r\n") + "\x1A\x1A junk", error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->minutesLeft, 60);
  auto lines = door32Lines();
  lines.resize(5);
  // Five lines stand before the marker and eleven good ones behind it. The count in the message
  // must be 5, which shows that nothing behind the marker was used to complete the file.
  EXPECT_FALSE(
      parseDoor32Sys(joinLines(lines, "\r\n") + "\x1A" + joinLines(door32Lines(), "\r\n"), error));
  EXPECT_NE(error.find("has 5 line(s)"), std::string::npos) << error;
}

TEST(Door32Sys, LastLineWithoutLineEnd) {
  std::string text = joinLines(door32Lines(), "\r\n");
  // Removes the final CR LF, so the text ends right after the node number.
  text.erase(text.size() - 2);
  std::string error;
  auto info = parseDoor32Sys(text, error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->node, 3);
}

// Shared by the tables of both parsers. Matching a part of the message lets a row pin the line and
// reason without repeating the whole wording.
struct BadCase {
  const char* what;
  std::string text;
  std::string expected;  // a part of the error message
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.what;
}

class Door32Bad : public ::testing::TestWithParam<BadCase> {};

TEST_P(Door32Bad, Rejected) {
  const auto& c = GetParam();
  std::string error;
  EXPECT_FALSE(parseDoor32Sys(c.text, error));
  EXPECT_NE(error.find(c.expected), std::string::npos) << error;
}

std::string door32With(int line, const std::string& value) {
  return joinLines(with(door32Lines(), line, value), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, Door32Bad,
    ::testing::Values(
        BadCase{"empty", "", "has 0 line(s); at least 11"},
        BadCase{"ten lines", joinLines({"2", "7", "0", "B", "1", "R", "A", "1", "5", "1"}, "\n"),
                "has 10 line(s)"},
        BadCase{"comm type word", door32With(1, "telnet"), "line 1 (comm type)"},
        BadCase{"comm type 3", door32With(1, "3"), "line 1 (comm type): \"3\" is out of range"},
        BadCase{"handle word", door32With(2, "socket"),
                "line 2 (comm handle): \"socket\" is not a whole number"},
        BadCase{"handle empty", door32With(2, ""), "line 2 (comm handle)"},
        BadCase{"minutes not a number", door32With(9, "lots"), "line 9 (minutes left)"},
        BadCase{"minutes negative", door32With(9, "-5"), "line 9 (minutes left)"},
        BadCase{"minutes absurd", door32With(9, "99999999"), "line 9 (minutes left)"},
        BadCase{"minutes empty", door32With(9, ""), "\"\" is not a whole number"},
        BadCase{"node empty", door32With(11, ""), "line 11 (node)"},
        BadCase{"node fraction", door32With(11, "1.5"), "line 11 (node)"},
        BadCase{"no name at all", joinLines(with(with(door32Lines(), 6, " "), 7, ""), "\n"),
                "line 7 (alias)"},
        BadCase{"binary junk",
                std::string("\x7F"
                            "ELF\x02\x01\x01\0\0\0\n\n\n\n\n\n\n\n\n\n\n",
                            21),
                "line 1 (comm type)"},
        BadCase{"NUL in a name", door32With(7, std::string("an\0ex", 5)),
                "line 7 (alias): holds a control byte"},
        BadCase{"escape in the real name taken for the alias",
                joinLines(with(with(door32Lines(), 6, "Ann\x1b[2J"), 7, ""), "\n"),
                "line 6 (real name): holds a control byte"}),
    caseName<BadCase>);

struct DoorSysCase {
  const char* what;
  std::string port;
  Comm comm;
  int handle;
};

// The port is shown as hex bytes, so that a byte that does not print can still be seen in a
// failure.
void PrintTo(const DoorSysCase& c, std::ostream* os) {
  *os << c.what << ": [" << hexBytes(c.port) << "]";
}

class DoorSysPorts : public ::testing::TestWithParam<DoorSysCase> {};

TEST_P(DoorSysPorts, Parses) {
  const auto& c = GetParam();
  for (const char* end : {"\r\n", "\n"}) {
    std::string error;
    // Only the port line varies; the name, minutes and node checked below come from the base file
    // and must not depend on it.
    auto info = parseDoorSys(joinLines(with(doorSysLines(), 1, c.port), end), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->comm, c.comm);
    EXPECT_EQ(info->handle, c.handle);
    EXPECT_EQ(info->callerName, "Bob Sample");
    EXPECT_EQ(info->minutesLeft, 60);
    EXPECT_EQ(info->node, 2);
  }
}

// COM0 alone means local, and COM0:SOCKET with a number above 0 gives that number as the handle.
// Socket 0 falls back to Stdio like a zero handle in DOOR32.SYS, and a serial port gives Stdio
// whatever its number.
INSTANTIATE_TEST_SUITE_P(
    Ports, DoorSysPorts,
    ::testing::Values(DoorSysCase{"local", "COM0:", Comm::Local, -1},
                      DoorSysCase{"local without colon", "COM0", Comm::Local, -1},
                      DoorSysCase{"socket", "COM0:SOCKET9", Comm::Socket, 9},
                      DoorSysCase{"socket lower case", "com0:socket12", Comm::Socket, 12},
                      DoorSysCase{"socket zero", "COM0:SOCKET0", Comm::Stdio, -1},
                      DoorSysCase{"stdio", "COM0:STDIO", Comm::Stdio, -1},
                      DoorSysCase{"serial", "COM1:", Comm::Stdio, -1},
                      DoorSysCase{"serial two digits", "COM12:", Comm::Stdio, -1}),
    caseName<DoorSysCase>);

TEST(DoorSys, OldThirtyOneLineFileIsEnough) {
  auto lines = doorSysLines();
  // Cuts off exactly the empty padding that doorSysLines adds.
  lines.resize(31);
  std::string error;
  auto info = parseDoorSys(joinLines(lines, "\r\n"), error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->callerName, "Bob Sample");
}

// A fixture of its own lets the same BadCase type run against the other parser.
class DoorSysBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(DoorSysBad, Rejected) {
  const auto& c = GetParam();
  std::string error;
  EXPECT_FALSE(parseDoorSys(c.text, error));
  EXPECT_NE(error.find(c.expected), std::string::npos) << error;
}

std::string doorSysWith(int line, const std::string& value) {
  return joinLines(with(doorSysLines(), line, value), "\r\n");
}

// Used to cut the file short; a count above 52 would add empty lines instead.
std::string doorSysFirstLines(std::size_t count) {
  auto lines = doorSysLines();
  lines.resize(count);
  return joinLines(lines, "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, DoorSysBad,
    ::testing::Values(
        BadCase{"empty", "", "DOOR.SYS has 0 line(s)"},
        BadCase{"cut after line 18", doorSysFirstLines(18), "has 18 line(s); at least 19"},
        BadCase{"no COM", doorSysWith(1, "TELNET"), "line 1 (comm port)"},
        BadCase{"COM without number", doorSysWith(1, "COM:"), "line 1 (comm port)"},
        BadCase{"socket without number", doorSysWith(1, "COM0:SOCKET"), "socket handle"},
        BadCase{"socket word", doorSysWith(1, "COM0:SOCKETx"), "socket handle"},
        BadCase{"socket negative", doorSysWith(1, "COM0:SOCKET-3"), "socket handle"},
        BadCase{"unknown suffix", doorSysWith(1, "COM0:PIPE"), "line 1 (comm port)"},
        BadCase{"serial with suffix", doorSysWith(1, "COM2:SOCKET5"), "line 1 (comm port)"},
        BadCase{"node word", doorSysWith(4, "one"), "line 4 (node)"},
        BadCase{"no name", doorSysWith(10, "  "), "line 10 (user's full name)"},
        BadCase{"minutes negative", doorSysWith(19, "-1"), "line 19 (minutes left)"},
        BadCase{"minutes absurd", doorSysWith(19, "4000000000"), "line 19 (minutes left)"},
        BadCase{"escape in the name", doorSysWith(10, "Bob\x1B[2J"),
                "line 10 (user's full name): holds a control byte"}),
    caseName<BadCase>);

// The flag door32 chooses both the base file and the parser; line counts from 1 in that layout.
struct UnreadLineCase {
  const char* what;
  bool door32;
  int line;
  std::string value;
};

// Some values hold ESC or other control bytes, which hex keeps from acting on the terminal that
// shows the test log.
void PrintTo(const UnreadLineCase& c, std::ostream* os) {
  *os << c.what << ": [" << hexBytes(c.value) << "]";
}

class UnreadLines : public ::testing::TestWithParam<UnreadLineCase> {};

// Only the lines the door uses are checked: a BBS name may hold CP437 glyphs such as the heart.
TEST_P(UnreadLines, MayHoldAnything) {
  const auto& c = GetParam();
  std::string error;
  auto info = c.door32
                  ? parseDoor32Sys(joinLines(with(door32Lines(), c.line, c.value), "\r\n"), error)
                  : parseDoorSys(joinLines(with(doorSysLines(), c.line, c.value), "\r\n"), error);
  ASSERT_TRUE(info) << error;
  // These are the base file's own values: a strange value on an unread line must neither fail the
  // parse nor shift what is read from the others.
  EXPECT_EQ(info->callerName, c.door32 ? "annex" : "Bob Sample");
  EXPECT_EQ(info->minutesLeft, c.door32 ? 45 : 60);
  EXPECT_EQ(info->node, c.door32 ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnreadLines,
    ::testing::Values(UnreadLineCase{"door32 baud with letters", true, 3, "38400bps"},
                      UnreadLineCase{"door32 BBS name with hearts", true, 4, "\x03 Heart BBS \x03"},
                      UnreadLineCase{"door32 user record word", true, 5, "none"},
                      UnreadLineCase{"door32 real name with a control byte", true, 6, "Ann\x01"},
                      UnreadLineCase{"door32 security level empty", true, 8, ""},
                      UnreadLineCase{"door32 emulation word", true, 10, "ANSI"},
                      UnreadLineCase{"door32 emulation absurd", true, 10, "1000"},
                      UnreadLineCase{"doorsys baud word", false, 2, "fast"},
                      UnreadLineCase{"doorsys escape in the town", false, 11, "\x1B[2J"},
                      UnreadLineCase{"doorsys seconds word", false, 18, "soon"},
                      UnreadLineCase{"doorsys graphics mode glyph", false, 20, "\x03"}),
    caseName<UnreadLineCase>);

class LoadDropFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("dropfile_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left.
    std::filesystem::remove_all(dir_);
    // A parameterized test's name contains a slash, so more than one directory level may have to
    // be made.
    std::filesystem::create_directories(dir_);
  }
  // GoogleTest calls this after a failed ASSERT too, so the directory goes away in that case as
  // well.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns the path so that a call can stand directly inside loadDropFile. Binary mode keeps CR
  // LF and control bytes as given, and the temporary stream is closed at the end of its statement,
  // so the file is complete before the path is returned.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

// Neither name is in the usual capitals, so this fails if the comparison minds case.
TEST_F(LoadDropFile, PicksTheParserByNameInAnyCase) {
  std::string error;
  auto a = loadDropFile(write("door32.sys", joinLines(door32Lines(), "\r\n")), error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->callerName, "annex");
  auto b = loadDropFile(write("Door.Sys", joinLines(doorSysLines(), "\r\n")), error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->callerName, "Bob Sample");
}

// The file as ENiGMA writes it, CR LF, for a telnet caller in either of its door modes.
TEST_F(LoadDropFile, EnigmaDoor32SysPutsTheCallerOnStandardInputAndOutput) {
  std::string text = joinLines(
      {"2", "-1", "115200", "Another Fine BBS", "1", "Ann Example", "annex", "10", "546", "1", "2"},
      "\r\n");
  std::string error;
  auto info = loadDropFile(write("DOOR32.SYS", text), error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->comm, Comm::Stdio);
  EXPECT_EQ(info->handle, -1);
  EXPECT_EQ(info->callerName, "annex");
  EXPECT_EQ(info->minutesLeft, 546);
  EXPECT_EQ(info->node, 2);
}

TEST_F(LoadDropFile, NameDecidesOverContent) {
  std::string error;
  // The content is a good DOOR.SYS, but the name sends it to the DOOR32.SYS parser, which stops at
  // COM0:SOCKET9 where a comm type belongs. The loader must report that and not try the other
  // layout.
  std::string path = write("DOOR32.SYS", joinLines(doorSysLines(), "\r\n"));
  EXPECT_FALSE(loadDropFile(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("DOOR32.SYS line 1 (comm type)"), std::string::npos) << error;
}

TEST_F(LoadDropFile, OtherNamesGoByContent) {
  std::string error;
  auto a = loadDropFile(write("node3.drop", joinLines(door32Lines(), "\n")), error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->node, 3);
  auto b = loadDropFile(write("caller.txt", joinLines(doorSysLines(), "\n")), error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->node, 2);
  // One line of bytes that fits neither layout, under a name that gives no hint, so the message
  // must say that both were ruled out.
  std::string path = write("junk.bin", "\x89PNG\r\n");
  EXPECT_FALSE(loadDropFile(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("neither"), std::string::npos) << error;
}

TEST_F(LoadDropFile, ErrorsNameTheFile) {
  std::string error;
  // The fixture's directory starts empty, so this path does not exist until the write below
  // creates it.
  std::string missing = (dir_ / "DOOR.SYS").string();
  EXPECT_FALSE(loadDropFile(missing, error));
  EXPECT_EQ(error, "drop file " + missing + ": no such file");

  std::string bad = write("DOOR.SYS", doorSysWith(19, "x"));
  EXPECT_FALSE(loadDropFile(bad, error));
  // The loader puts the path in front and keeps the parser's own message, with file type, line and
  // field, behind it.
  EXPECT_EQ(error,
            "drop file " + bad + ": DOOR.SYS line 19 (minutes left): \"x\" is not a whole number");
}

#if defined(__SANITIZE_ADDRESS__)
// A constant instead of a conditional block around the limit, so that the code under it is
// compiled in both builds.
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// The other two fields mean something only when finished is true; their defaults look like a
// refusal, so finished must be tested first.
struct BoundedLoad {
  bool finished = false;  // false: the child blocked, crashed or ran out of memory
  bool loaded = false;
  std::string error;
};

// loadDropFile in a child process with a time limit and (without AddressSanitizer, which needs
// the address space) a memory limit: a reader that blocks or reads without end fails the test
// instead of hanging it or exhausting the machine.
BoundedLoad loadInBoundedChild(const std::string& path) {
  // The child sends its result through this pipe, since after fork its memory is no longer shared
  // with the parent.
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // SIGALRM is not handled here, so after 20 seconds it ends the child, even one blocked in open
    // or read.
    alarm(20);
    if (!ADDRESS_SANITIZER) {
      // 512 shifted left by 20 is 536,870,912 bytes. A reader that collects /dev/zero without end
      // then fails an allocation, and the catch below turns that into exit code 2.
      rlimit limit{512u << 20, 512u << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    try {
      std::string error;
      // The first character tells whether the load succeeded and the error text follows, so a
      // finished child never sends an empty report.
      std::string report = loadDropFile(path, error) ? "1" : "0";
      report += error;
      ssize_t written = write(out[1], report.data(), report.size());
      // _exit skips the exit handlers and the flushing of stdio buffers copied by fork, which
      // could print the parent's pending output twice. A short write counts as a failure.
      _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    } catch (...) {
      _exit(2);  // out of memory, say: never back into the test runner
    }
  }
  // The parent must give up its own write end before reading; while it stayed open, read would
  // never see the end of the data and the loop below would hang.
  close(out[1]);
  std::string report;
  char buffer[512];
  // Reading comes before waitpid so that the child cannot block on a full pipe while the parent
  // waits for it. The loop ends at end of file, when the child is gone, or on an error.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  BoundedLoad result;
  // The exit code has meaning only if the child exited by itself, hence the order of the tests;
  // one killed by the alarm fails the first. If fork fails, status stays 0, and the empty report
  // marks the load as unfinished.
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
  if (result.finished) {
    result.loaded = report[0] == '1';
    result.error = report.substr(1);
  }
  return result;
}

// make is a plain function pointer, so the lambdas in the table capture nothing. It is called in
// the test body and not when the table is built, because the directory exists only after SetUp.
// kind is the wording expected in the error.
struct SpecialFileCase {
  const char* what;
  std::string (*make)(const std::filesystem::path& dir);
  const char* kind;
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) {
  *os << c.what;
}

// LoadDropFile already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SpecialDropFile : public LoadDropFile,
                        public ::testing::WithParamInterface<SpecialFileCase> {};

// A drop file that is no regular file is refused at once, neither read without end nor waited on.
TEST_P(SpecialDropFile, IsRefusedWithoutBlockingOrReading) {
  std::string path = GetParam().make(dir_);
  BoundedLoad result = loadInBoundedChild(path);
  // This must stop the test: an unfinished load has loaded at false, so the next check would pass
  // for the wrong reason.
  ASSERT_TRUE(result.finished) << "the drop file reader blocked, crashed or ran out of memory";
  EXPECT_FALSE(result.loaded);
  EXPECT_EQ(result.error, "drop file " + path + ": " + GetParam().kind + ", not a drop file");
}

// /dev/zero never ends and /dev/null is empty at once, yet both must give the same refusal, which
// shows that the kind of file decides and not its content.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialDropFile,
    ::testing::Values(
        SpecialFileCase{"dev_zero",
                        [](const std::filesystem::path&) { return std::string("/dev/zero"); },
                        "a character device"},
        SpecialFileCase{"dev_null",
                        [](const std::filesystem::path&) { return std::string("/dev/null"); },
                        "a character device"},
        SpecialFileCase{"fifo without a writer",
                        [](const std::filesystem::path& dir) {
                          // The name is one the loader accepts, so only the file type can cause
                          // the refusal. Opening a FIFO for reading normally waits for a writer,
                          // and none ever comes here. If mkfifo fails, its message takes the place
                          // of the path and the comparison fails.
                          std::string path = (dir / "DOOR32.SYS").string();
                          return mkfifo(path.c_str(), 0600) == 0 ? path
                                                                 : std::string("mkfifo failed");
                        },
                        "a FIFO"},
        SpecialFileCase{"directory", [](const std::filesystem::path& dir) { return dir.string(); },
                        "a directory"}),
    caseName<SpecialFileCase>);

TEST_F(LoadDropFile, RefusesAHugeFile) {
  std::string error;
  // The first eleven lines are a valid file, so a loader that read only the front would accept it.
  // The 200,000 bytes behind them must get the file refused for its size.
  std::string text = joinLines(door32Lines(), "\n") + std::string(200000, 'x');
  EXPECT_FALSE(loadDropFile(write("DOOR32.SYS", text), error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace razized
