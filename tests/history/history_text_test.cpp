// The history as the sysop reads it: a line per board of every change, local times, and no
// control byte of a board, a caller's name or a file name on the terminal.
#include "history/history_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "history_fixtures.h"

namespace razized {
namespace {

using HistoryText = InUtc;

// The tests give change times as offsets from this moment, so NOON + 7200 must read as 14:00 and
// NOON - 60 as 11:59.
constexpr int64_t NOON = 1735732800;  // 2025-01-01 12:00 UTC

// Sets only the ID and the record; a test then fills in what its kind of change needs, such as the
// last answer of a pruned board or the ID a restored one had.
ChangedBoard changed(int64_t id, const std::string& name) {
  ChangedBoard board;
  board.id = id;
  board.board = boardNamed(name);
  return board;
}

TEST_F(HistoryText, EveryKindOfChangeReadsAsALineAndEveryBoardWhenAskedFor) {
  ChangedBoard restoredOne = changed(7, "Copper Lantern");
  // These two fields mirror the change with ID 9 below, and they are what adds ", restored
  // 2025-01-01 14:00" to the line of the deletion.
  restoredOne.restoredBy = 9;
  restoredOne.restoredAt = NOON + 7200;
  ChangedBoard putBack = changed(10, "Copper Lantern");
  // The board has the new ID 10 in the restoring change, yet the line must name ID 7, the one it
  // had when it was deleted.
  putBack.restores = 7;
  ChangedBoard pruned = changed(8, "Dead Line");
  // Forty days before noon on 1 January is 2024-11-22 12:00, the last answer expected in the line
  // per board.
  pruned.lastAnswer = NOON - 40 * 86400;
  pruned.failedChecks = 12;
  ChangedBoard neverAnswered = changed(11, "Silent");
  // With no last answer set the line says "never answered", and a count of one checks the singular
  // "1 failed check".
  neverAnswered.failedChecks = 1;
  // Newest first, and the table keeps this order. Node 0 marks a change made outside a door node
  // and prints as "-".
  const std::vector<Change> changes = {
      {9, ChangeKind::Restored, NOON + 7200, {0, "root"}, "", {putBack}},
      {6, ChangeKind::Pruned, NOON + 3600, {0, "root"}, "", {pruned, neverAnswered}},
      {5,
       ChangeKind::Imported,
       NOON + 60,
       {0, "root"},
       "bbslist.csv",
       {changed(3, "Alpha"), changed(4, "Beta")}},
      {4, ChangeKind::Imported, NOON + 30, {0, "root"}, "empty.csv", {}},
      {3, ChangeKind::Deleted, NOON, {12, "Vandal"}, "", {restoredOne}},
      {2, ChangeKind::Deleted, NOON, {12, "Vandal"}, "", {changed(2, "Neon Harbor")}},
      {1, ChangeKind::Added, NOON - 60, {3, "Jane Doe"}, "", {changed(1, "Neon Harbor")}},
  };
  // By default a change of one board names it, while a change of several gives their number and
  // its own change ID, by which it can be looked up. Column widths come from the rows printed:
  // with the limit of 2 below, "Jane Doe" is not among them, so Who shrinks to the width of "root"
  // and the rule from 38 dashes to 34.
  EXPECT_EQ(writeHistoryTable(changes),
            "When              Node  Who       What\n"
            "--------------------------------------\n"
            "2025-01-01 14:00  -     root      restored \"Copper Lantern\", ID 7\n"
            "2025-01-01 13:00  -     root      pruned 2 boards (change 6)\n"
            "2025-01-01 12:01  -     root      imported 2 boards from bbslist.csv (change 5)\n"
            "2025-01-01 12:00  -     root      imported no boards from empty.csv\n"
            "2025-01-01 12:00  12    Vandal    deleted \"Copper Lantern\", ID 7, restored "
            "2025-01-01 14:00\n"
            "2025-01-01 12:00  12    Vandal    deleted \"Neon Harbor\", ID 2\n"
            "2025-01-01 11:59  3     Jane Doe  added \"Neon Harbor\"\n");
  // At most so many lines.
  EXPECT_EQ(writeHistoryTable(changes, HistoryDetail::LinePerChange, 2),
            "When              Node  Who   What\n"
            "----------------------------------\n"
            "2025-01-01 14:00  -     root  restored \"Copper Lantern\", ID 7\n"
            "2025-01-01 13:00  -     root  pruned 2 boards (change 6)\n");
  // The seven changes become nine lines, as the pruning and the import of two boards each split in
  // two. The import without boards still keeps its one line, or it would vanish from this view.
  EXPECT_EQ(writeHistoryTable(changes, HistoryDetail::LinePerBoard),
            "When              Node  Who       What\n"
            "--------------------------------------\n"
            "2025-01-01 14:00  -     root      restored \"Copper Lantern\", ID 7\n"
            "2025-01-01 13:00  -     root      pruned \"Dead Line\", ID 8 (last answer "
            "2024-11-22 12:00, 12 failed checks)\n"
            "2025-01-01 13:00  -     root      pruned \"Silent\", ID 11 (never answered, 1 failed "
            "check)\n"
            "2025-01-01 12:01  -     root      imported \"Alpha\" from bbslist.csv\n"
            "2025-01-01 12:01  -     root      imported \"Beta\" from bbslist.csv\n"
            "2025-01-01 12:00  -     root      imported no boards from empty.csv\n"
            "2025-01-01 12:00  12    Vandal    deleted \"Copper Lantern\", ID 7, restored "
            "2025-01-01 14:00\n"
            "2025-01-01 12:00  12    Vandal    deleted \"Neon Harbor\", ID 2\n"
            "2025-01-01 11:59  3     Jane Doe  added \"Neon Harbor\"\n");
  // Without rows each column is as wide as its heading, and a note stands where the rows would be.
  EXPECT_EQ(writeHistoryTable({}),
            "When  Node  Who  What\n"
            "---------------------\n"
            "(no changes)\n");
}

TEST_F(HistoryText, NoControlByteReachesTheTerminal) {
  struct Case {
    const char* name;
    // A std::string and not a C string, because the last case holds a nul byte in the middle,
    // where a C string would end.
    std::string bytes;
    std::string shown;
  };
  // Only the control bytes go; the printable rest of an escape sequence stays as harmless text, so
  // "[2J" survives without its escape byte. Bytes 0x82 and 0xDB are é and a full block in code
  // page 437.
  const Case cases[] = {
      {"cp437 text", "Caf\x82 \xDB", "Café █"},
      {"an escape sequence", "\x1b[2J\x1b]0;owned\x07Name", "[2J]0;ownedName"},
      {"line ends and a tab", "one\r\ntwo\tthree", "onetwothree"},
      {"delete and nul", std::string{'a', '\x7f', 'b', '\0', 'c'}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes as a board's name, a caller's name and an imported file's name.
    Change change{1, ChangeKind::Imported, NOON, {4, c.bytes}, c.bytes, {}};
    // Exactly one board, so that the default table prints its name and not a count.
    change.boards.push_back(changed(1, c.bytes));
    std::string table = writeHistoryTable({change});
    for (char byte : table) {
      // The cast matters where char is signed: the UTF-8 bytes of "é" would be negative there and
      // fail the comparison. A line feed is let through because the table ends its own lines with
      // it; the exact match further down shows that none came from the names.
      EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << int(byte);
      EXPECT_NE(byte, '\x7f');
    }
    // The table ends in a line feed, so the search starts one byte before it and finds the end of
    // the line above; what follows is the last line, the only change.
    std::string line = table.substr(table.rfind('\n', table.size() - 2) + 1);
    EXPECT_NE(line.find(c.shown + "  imported \"" + c.shown + "\" from " + c.shown + "\n"),
              std::string::npos)
        << line;
  }
}

TEST_F(HistoryText, NamesInUtf8StayUtf8WithoutTheirControlCharacters) {
  // A sysop's user name or a modern drop file's; what is not UTF-8 is taken as code page 437.
  EXPECT_EQ(readableText("J\xC3\xBCrgen"), "Jürgen");
  // C2 9B is the UTF-8 form of U+009B, a control character that can start a terminal sequence just
  // as escape and "[" do, though neither of its bytes is below 0x20. The literal is split because
  // "\x9B1" would be read as one longer hex escape.
  EXPECT_EQ(readableText("a\xC2\x9B"
                         "1mb\x1b"),
            "a1mb");
  // A lone 0x81 cannot start a UTF-8 character, so the whole name is read as code page 437, where
  // it is ü.
  EXPECT_EQ(readableText("J\x81rgen"), "Jürgen");
}

}  // namespace
}  // namespace razized
