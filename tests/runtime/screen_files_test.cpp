// Screen files: finding a sysop's screens safely, cutting off SAUCE, and the built-in screens.
#include "runtime/screen_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "bytes.h"

namespace razized {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own under the system's temporary directory. The
// process id and the test's name are both in the path, so tests running at the same time in
// several processes don't see each other's files.
class ScreenDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("screen_files_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and a later process can get the same id. Files
    // left from it would be found as screens, so the directory is emptied before it is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes a one-byte file and returns its path in the form the tests compare with findScreenFile's
  // answer. The stream is a temporary, closed at the end of its statement, so the file is complete
  // before the path is returned.
  std::string touch(const std::string& name) {
    std::ofstream(dir_ / name) << "x";
    return (dir_ / name).string();
  }
  std::string dir() const { return dir_.string(); }

  fs::path dir_;
};

// The .ASC is first found alone, which shows that it counts as a screen at all. It is still there
// when the .ANS joins it, so the second answer is a choice between two files.
TEST_F(ScreenDir, FindsAnsBeforeAsc) {
  std::string asc = touch("RAZIZED.ASC");
  EXPECT_EQ(findScreenFile(dir(), "RAZIZED"), asc);
  std::string ans = touch("RAZIZED.ANS");
  EXPECT_EQ(findScreenFile(dir(), "RAZIZED"), ans);
}

// The answer has the spelling found on disk, not the one asked for. A directory given with a
// trailing slash must give the same path, without a doubled slash.
TEST_F(ScreenDir, NameAndExtensionInAnyCase) {
  std::string path = touch("boardVwr.ans");
  EXPECT_EQ(findScreenFile(dir(), "BOARDVWR"), path);
  EXPECT_EQ(findScreenFile(dir(), "boardvwr"), path);
  EXPECT_EQ(findScreenFile(dir() + "/", "BoardVwr"), (dir_ / "boardVwr.ans").string());
}

// The name asked for is in lower case and razized.ans matches it exactly, yet the upper-case file
// is expected: the preference is for upper case, not for the caller's own spelling. The three
// files are separate only on a file system that tells case apart.
TEST_F(ScreenDir, UpperCaseSpellingWinsOverOthers) {
  touch("razized.ans");
  touch("Razized.ANS");
  std::string upper = touch("RAZIZED.ANS");
  EXPECT_EQ(findScreenFile(dir(), "razized"), upper);
}

// Near misses around a real name: another extension, more text after the extension, more text
// before the name. A directory that is empty, missing or really a plain file must give nullopt
// too; an exception from the file system would fail the test.
TEST_F(ScreenDir, NothingFound) {
  touch("RAZIZED.TXT");
  touch("RAZIZED.ANS.bak");
  touch("XRAZIZED.ANS");
  fs::create_directory(dir_ / "BOARDADD.ANS");  // a directory is not a screen
  EXPECT_EQ(findScreenFile(dir(), "RAZIZED"), std::nullopt);
  EXPECT_EQ(findScreenFile(dir(), "BOARDADD"), std::nullopt);
  EXPECT_EQ(findScreenFile("", "RAZIZED"), std::nullopt);
  EXPECT_EQ(findScreenFile((dir_ / "missing").string(), "RAZIZED"), std::nullopt);
  EXPECT_EQ(findScreenFile(touch("plain_file"), "RAZIZED"), std::nullopt);
}

TEST_F(ScreenDir, RejectsNamesThatAreNotBareNames) {
  // Files that a name with a path in it could reach, were it not refused.
  fs::create_directory(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "X.ANS") << "x";
  std::ofstream(dir_ / "OUT.ANS") << "x";
  std::string inner = (dir_ / "sub").string();
  // The entry with a NUL is built with its length, 5. Without it the string would end at "OUT", a
  // proper name whose file exists, and the case would test nothing.
  const std::vector<std::string> bad = {"",
                                        "../OUT",
                                        "..",
                                        ".",
                                        "sub/X",
                                        "sub\\X",
                                        "/etc/passwd",
                                        "OUT.ANS",
                                        "OUT ",
                                        " OUT",
                                        "O*",
                                        "O?T",
                                        std::string("OUT\0x", 5),
                                        "ÖUT",
                                        std::string(65, 'A')};
  // Each name is tried from both directories because each path leads somewhere from only one of
  // them: "sub/X" reaches sub/X.ANS from dir(), and "../OUT" reaches OUT.ANS from inner.
  for (const auto& name : bad) {
    EXPECT_EQ(findScreenFile(dir(), name), std::nullopt) << name;
    EXPECT_EQ(findScreenFile(inner, name), std::nullopt) << name;
  }
  // Shows that OUT.ANS can be found, so the refusals above come from the names and not from a
  // missing file. The next name shows that underscore, hyphen and digits are allowed in a bare
  // name.
  EXPECT_TRUE(findScreenFile(dir(), "OUT"));  // the same file by its bare name
  touch("my_screen-2.ANS");
  EXPECT_TRUE(findScreenFile(dir(), "My_Screen-2"));
}

TEST(ScreenBody, StopsAtTheFirstEndOfFileByte) {
  struct Case {
    std::string file;
    std::string body;
  };
  // A SAUCE record is 128 bytes: the 7 of "SAUCE00" and 121 spaces here, after the end-of-file
  // byte.
  const std::string sauce =
      "\x1A"
      "SAUCE00" +
      std::string(121, ' ');
  // The literals are split after \x1A because a hex escape takes in every hex digit that follows,
  // and b and c are hex digits. The last case has its lengths given: of the 4 bytes a, NUL, b, 1A
  // the body is the first 3, so a NUL doesn't end a screen.
  const std::vector<Case> cases = {
      {"", ""},
      {"\x1B[0mhello", "\x1B[0mhello"},
      {"art" + sauce, "art"},
      {"\x1A", ""},
      {"a\x1A"
       "b\x1A"
       "c",
       "a"},
      {std::string("a\0b\x1A", 4), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(screenBody(c.file), c.body) << c.file;
}

// What an 80x25 terminal does with a screen: where its characters land and the colours after.
struct Drawn {
  // A space counts as written too, since it would cover what is under it. Moving the cursor over a
  // cell does not count.
  std::set<std::pair<int, int>> cells;  // (row, column) written
  bool scrolled = false;
  bool attributesReset = true;  // no colour or intensity left set at the end
  std::string problem;          // a byte or sequence this check does not expect in a screen
};

// Plays the bytes on a terminal with rows and columns counted from 1 and one cell for each
// printable byte. It returns at the first thing it doesn't expect, leaving the cells incomplete,
// so a caller has to look at problem before the rest.
Drawn draw(std::string_view bytes) {
  Drawn out;
  int row = 1, col = 1;
  // A character in column 80 leaves the cursor there, and only the next printable one moves to a
  // new row. So 80 characters on row 5 followed by CR LF end on row 6, not row 7, and a full row
  // 25 does not scroll by itself.
  bool pendingWrap = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The line-drawing bytes are above 0x7F. Where char is signed they would be negative and be
    // taken for control bytes below.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        out.problem = "ESC without [";
        return out;
      }
      // Parameter bytes are below 0x40 and the final byte is not. In ESC [ 12;5H the search stops
      // at H, the parameters are "12;5", and the outer loop goes on after the H.
      std::size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x40) ++j;
      if (j >= bytes.size()) {
        out.problem = "unfinished sequence";
        return out;
      }
      std::string params(bytes.substr(i + 2, j - i - 2));
      char final = bytes[j];
      i = j;
      pendingWrap = false;
      if (final == 'H' || final == 'f') {
        // sscanf leaves alone what it can't read, so these are the defaults: no parameters mean
        // 1,1 and "12" alone means row 12, column 1.
        int r = 1, k = 1;
        std::sscanf(params.c_str(), "%d;%d", &r, &k);
        row = std::clamp(r, 1, 25);
        col = std::clamp(k, 1, 80);
      } else if (final == 'm') {
        // Each colour sequence replaces the verdict of the one before, so only the last one in the
        // screen counts. One such as "0;37" sets a colour again after its reset and is not a reset
        // here.
        out.attributesReset = params.empty() || params == "0";
      } else if (final == 'J' && params == "2") {
      } else {
        // A full clear is let through above without changing the cells or the cursor. Any other
        // sequence, such as K, ends the drawing here.
        out.problem = "sequence ending in " + std::string(1, final);
        return out;
      }
      continue;
    }
    if (c == '\r') {
      col = 1;
      pendingWrap = false;
      continue;
    }
    if (c == '\n') {
      // The comma puts both assignments under the if: a scroll is noted and the cursor stays on
      // the last row. The column is kept, as a line feed alone doesn't return to column 1.
      if (++row > 25) out.scrolled = true, row = 25;
      pendingWrap = false;
      continue;
    }
    if (c < 0x20) {
      out.problem = "control byte " + std::to_string(c);
      return out;
    }
    if (pendingWrap) {
      col = 1;
      if (++row > 25) out.scrolled = true, row = 25;
      pendingWrap = false;
    }
    out.cells.insert({row, col});
    if (col == 80) {
      pendingWrap = true;
    } else {
      ++col;
    }
  }
  return out;
}

// One stretch of a row, counted from 1, with both end columns included.
struct Area {
  int row, firstColumn, lastColumn;
};

struct BuiltinCase {
  const char* name;
  std::vector<Area> doorCells;  // where the door draws over the screen
};

void PrintTo(const BuiltinCase& c, std::ostream* os) {
  *os << c.name;
}

class BuiltinScreens : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinScreens, FitTheScreenAndLeaveTheDoorsCellsFree) {
  const BuiltinCase& c = GetParam();
  auto screen = builtinScreen(c.name);
  ASSERT_TRUE(screen);
  EXPECT_GT(screen->size(), 200u);
  EXPECT_EQ(screen->find('\x1A'), std::string_view::npos);  // no SAUCE for the caller

  Drawn drawn = draw(*screen);
  // Stops the test here, because the checks below would otherwise judge a screen drawn only in
  // part.
  ASSERT_EQ(drawn.problem, "");
  EXPECT_FALSE(drawn.scrolled);
  EXPECT_TRUE(drawn.attributesReset) << "the door's text would take the screen's colours";
  // Many terminals scroll when this cell is written, which would move the whole screen up by a
  // row.
  EXPECT_EQ(drawn.cells.count({25, 80}), 0u) << "bottom-right cell written";
  for (const Area& area : c.doorCells) {
    for (int col = area.firstColumn; col <= area.lastColumn; ++col) {
      EXPECT_EQ(drawn.cells.count({area.row, col}), 0u)
          << c.name << " draws under the door at row " << area.row << " column " << col;
    }
  }
  EXPECT_GT(drawn.cells.size(), 300u);  // it really is a screen, not a stub
}

// Fifteen list rows with three columns of 25, 20 and 24 cells, and 72 cells on row 22. The columns
// between them, 28 to 30 and 51 to 53, are left out, so a screen may draw its frame there.
std::vector<Area> listPageCells() {
  std::vector<Area> cells;
  for (int row = 5; row <= 19; ++row) {
    cells.push_back({row, 3, 27});
    cells.push_back({row, 31, 50});
    cells.push_back({row, 54, 77});
  }
  cells.push_back({22, 5, 76});
  return cells;
}

// A field's last column is its first plus its width less one: 25 cells from column 19 end at 43,
// 40 end at 58, and 15 from column 55 end at 69.
std::vector<Area> fieldCells() {
  // The longest value of each place: name 25 on row 11, the address 28 on row 13 (a host and
  // its port), the others shorter; right block 15; notes 40.
  std::vector<Area> cells = {{11, 19, 43}, {12, 19, 20}, {13, 19, 46},
                             {14, 19, 28}, {16, 19, 58}, {17, 19, 58}};
  for (int row = 11; row <= 14; ++row) cells.push_back({row, 55, 69});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(All, BuiltinScreens,
                         ::testing::Values(BuiltinCase{"RAZIZED", listPageCells()},
                                           BuiltinCase{"BOARDVWR", fieldCells()},
                                           BuiltinCase{"BOARDADD", fieldCells()}),
                         [](const ::testing::TestParamInfo<BuiltinCase>& param) {
                           return std::string(param.param.name);
                         });

// Two missing screens would also compare equal, but the parameterised test above already requires
// all three to be there. A name with an extension, one letter short or one too long must not
// match.
TEST(BuiltinScreen, NamesInAnyCaseOnlyThoseThree) {
  EXPECT_EQ(builtinScreen("razized"), builtinScreen("RAZIZED"));
  EXPECT_EQ(builtinScreen("BoardAdd"), builtinScreen("BOARDADD"));
  EXPECT_NE(builtinScreen("BOARDADD"), builtinScreen("BOARDVWR"));
  for (const char* name : {"", "RAZIZED.ANS", "RAZIZE", "RAZIZEDX", "GOODBYE", "../RAZIZED"}) {
    EXPECT_EQ(builtinScreen(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace razized
