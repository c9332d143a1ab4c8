// Recognising a file's format, reading RAZIZED.DAT whole, and the bound on a file's size.
#include "lists/formats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "boards/list_format.h"
#include "list_fixtures.h"
#include "lists/input_file.h"
#include "lists/list_source.h"
#include "lists/syncterm_list.h"
#include "lists/text_table.h"
#include "model/board_text.h"
#include "scripted_host.h"

namespace razized {
namespace {

struct DetectCase {
  const char* what;
  std::string bytes;
  const char* fileName;
  std::optional<Format> format;
};

TEST(Formats, AFilesFormatIsToldByContentThenName) {
  const DetectCase cases[] = {
      {"json array", "  [\n {\"name\": \"a\"}]", "list.txt", Format::Json},
      {"empty json array", "[]", "x", Format::Json},
      {"json object", "{\"boards\": []}", "x", Format::Json},
      {"json of another shape", "[1, 2]", "x", Format::Json},
      {"ini section", "; comment\n\n[Some Board]\nAddress=a\n", "x", Format::Syncterm},
      {"guide header", "bbsName, bbsSysop\nA, b\n", "bbslist.txt", Format::TbgCsv},
      {"guide header in a DOS file",
       "\xEF\xBB\xBF"
       "BBSNAME,location\n",
       "x", Format::TbgCsv},
      {"csv by name", "name,address\n", "other.CSV", Format::TbgCsv},
      {"dat by name", "Board\n1\n", "RAZIZED.DAT", Format::Dat},
      {"lst by name", "garbage", "syncterm.lst", Format::Syncterm},
      {"json by name", "garbage", "list.json", Format::Json},
      {"nothing tells", "just some text\n", "notes.txt", std::nullopt},
      {"binary", std::string("[\0\0", 3), "picture.png", std::nullopt},
      {"qodem phone book", "# Qodem Phonebook\n#\n\n[entry]\nname=A\nmethod=TELNET\n", "x.lst",
       Format::Qodem},
      {"qodem without its heading",
       "\n[entry]\nname=A\naddress=a.example\nport=23\n"
       "keybindings_filename=\n",
       "fonebook.ini", Format::Qodem},
      {"syncterm.lst with a nameless first section", "[]\nAddress=a.example\n[B]\n", "x",
       Format::Syncterm},
      {"syncterm.lst after # comments", "# mine\n[Board]\nAddress=a\n", "x", Format::Syncterm},
      {"broken json array", "[{\"name\": }", "x", Format::Json},
  };
  for (const DetectCase& c : cases) {
    EXPECT_EQ(detectFormat(c.bytes, c.fileName), c.format) << c.what;
  }
}

TEST(Formats, APhoneBookOfManyEntriesIsReadEntryByEntry) {
  std::string text = "# Qodem Phonebook\n#\n";
  for (int i = 1; i <= 720; ++i) {
    text += "\n[entry]\nname=Board " + std::to_string(i) + "\naddress=b" + std::to_string(i) +
            ".example.org\nport=23\nmethod=TELNET\nkeybindings_filename=\n";
  }
  std::optional<Format> format = detectFormat(text, "fonebook.txt");
  ASSERT_EQ(format, Format::Qodem);
  BoardsRead read = readBoards(*format, text);
  ASSERT_FALSE(read.error) << read.error->text();
  ASSERT_EQ(read.boards.size(), 720u);
  EXPECT_EQ(read.boards[719].board.fields[0], "Board 720");
  EXPECT_EQ(read.boards[719].board.fields[2], "b720.example.org");
}

// A line of 100,000 characters in the list (the door and the file allow it) goes into no
// export whole: every written format keeps its lines short enough for the programs that read
// them, and an import of the export gets what an import keeps of a field.
TEST(Formats, ExportsKeepTheirLinesShort) {
  BoardRecord huge;
  for (std::string& field : huge.fields) field = std::string(100000, 'x');
  huge.fields[2] = "huge.example.org:2323";
  std::vector<BoardRecord> boards = {huge, fixtureListBoard()};
  for (const FormatInfo& info : FORMATS) {
    if (info.writeName == nullptr || info.format == Format::Text) continue;
    SCOPED_TRACE(info.writeName);
    std::string text = writeBoards(info.format, boards, ExportInfo{"now"});
    size_t longest = 0;
    for (size_t start = 0; start < text.size();) {
      size_t lf = text.find('\n', start);
      size_t end = lf == std::string::npos ? text.size() : lf;
      longest = std::max(longest, end - start);
      start = end + 1;
    }
    EXPECT_LT(longest, 2000u);
    EXPECT_NE(text.find(std::string(IMPORT_FIELD_MAX, 'x')), std::string::npos);
    if (info.readName != nullptr) {
      BoardsRead read = readBoards(info.format, text);
      ASSERT_FALSE(read.error) << read.error->text();
      ASSERT_EQ(read.boards.size(), 2u);
      EXPECT_EQ(read.boards[0].board.fields[5], std::string(IMPORT_FIELD_MAX, 'x'));
      EXPECT_EQ(read.boards[1].board.fields[0], "The Copper Lantern");
    }
  }
}

TEST(Formats, NamesForTheCommandLine) {
  EXPECT_EQ(formatNames(false),
            (std::vector<std::string>{"text", "csv", "json", "syncterm", "qodem", "html"}));
  EXPECT_EQ(formatNames(true),
            (std::vector<std::string>{"tbg-csv", "json", "syncterm", "qodem", "dat"}));
  EXPECT_EQ(formatNamed("qodem", true), Format::Qodem);
  EXPECT_EQ(formatNamed("TBG-CSV", true), Format::TbgCsv);
  EXPECT_EQ(formatNamed("csv", true), std::nullopt);
  EXPECT_EQ(formatNamed("html", true), std::nullopt);
}

TEST(ListSource, LinesLongerThanTheDoorShowsAreReadWhole) {
  std::string longName = "A Board With A Name Far Too Long For The Door";
  std::string longAddress = "telnet.longhost.example.org:2323";
  std::string bytes = longName + "\r\n2\r\n" + longAddress +
                      "\r\n33600\r\nMystic\r\nSysop\r\nTown\r\n24h\r\nn1\r\nn2\r\n";
  std::vector<BoardRecord> boards = boardsOfListFile(bytes);
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].fields[0], longName);
  EXPECT_EQ(boards[0].fields[2], longAddress);
  // The door's own load keeps what it shows: 25 characters of a name, 28 of an address.
  ListImage image = parseListFile(bytes);
  EXPECT_EQ(image.records[0].board.fields[0], longName.substr(0, 25));
  EXPECT_EQ(image.records[0].board.fields[2], longAddress.substr(0, 28));
  EXPECT_EQ(serializeListFile(image), bytes);
}

TEST(ListSource, AnotherBoardsListIsReadWithControlBytesDropped) {
  BoardsRead read = readDatList("Bell\x07 Board\xFF\n1\naddr\n\n\n\n\n\n\n\nSecond\n");
  ASSERT_FALSE(read.error);
  ASSERT_EQ(read.boards.size(), 2u);
  EXPECT_EQ(read.boards[0].board.fields[0], "Bell Board");
  EXPECT_EQ(read.boards[0].where, "board 1");
  EXPECT_EQ(read.boards[1].board.fields[0], "Second");  // a ragged last record is a board
  BoardsRead many = readDatList(std::string((IMPORT_MAX_BOARDS + 1) * FIELD_COUNT, '\n'));
  ASSERT_TRUE(many.error);
  EXPECT_EQ(many.error->line, IMPORT_MAX_BOARDS * FIELD_COUNT + 1);
}

TEST(InputFile, AFileLargerThanTheBoundIsRefusedUnread) {
  TempDir dir;
  std::string path = dir.file("huge.csv");
  {
    std::ofstream out(path, std::ios::binary);
    out << TBG_FIXTURE;
  }
  ASSERT_EQ(::truncate(path.c_str(), 50 * 1024 * 1024), 0);  // 50 MB, most of it a hole
  std::string bytes;
  std::string error;
  EXPECT_FALSE(readInputFile(path, IMPORT_MAX_BYTES, bytes, error));
  EXPECT_NE(error.find("larger than 8 MiB"), std::string::npos) << error;
  EXPECT_TRUE(bytes.empty());
  // A device that never ends is stopped at the bound too.
  EXPECT_FALSE(readInputFile("/dev/zero", 4096, bytes, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  EXPECT_FALSE(readInputFile(dir.path(), IMPORT_MAX_BYTES, bytes, error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  EXPECT_FALSE(readInputFile(dir.file("missing.csv"), IMPORT_MAX_BYTES, bytes, error));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(TBG_FIXTURE.size())), 0);
  EXPECT_TRUE(readInputFile(path, IMPORT_MAX_BYTES, bytes, error)) << error;
  EXPECT_EQ(bytes, TBG_FIXTURE);
}

// The text table was as wide as its longest text and wrapped in an 80-column terminal.
TEST(TextTable, FitsATerminalWithTheNumberStateAndNameWhole) {
  std::string longText(60, 'x');
  std::vector<BoardRecord> boards = {
      board({"The Longest Board Name 25", "2", "a-very-long-address.example.org:2323", "33600",
             "Mystic BBS v1.12 A48", "Sysop Name", "Somewhere Far", "24h", longText.c_str(),
             longText.c_str()}),
      board({"Short", "1", "s.example"}),
  };
  std::vector<BoardStanding> standings = {{"never checked", std::nullopt}, {"up", 1714564800}};
  for (size_t width : {80u, 100u}) {
    std::string table = writeTextTable(boards, standings, width);
    for (size_t at = 0, end; at < table.size(); at = end + 1) {
      end = table.find('\n', at);
      EXPECT_LE(characterCount(table.substr(at, end - at)), width) << table;
    }
    EXPECT_NE(table.find("The Longest Board Name 25"), std::string::npos) << table;
    EXPECT_NE(table.find("never checked"), std::string::npos) << table;
    EXPECT_NE(table.find("\u2026"), std::string::npos) << table;
  }
  // Not a terminal: every column whole.
  EXPECT_NE(writeTextTable(boards, standings).find(longText + " / " + longText), std::string::npos);
}
}  // namespace
}  // namespace razized
