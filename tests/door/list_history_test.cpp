// The door hands each change that landed in the list to the host, for the list's history: the
// board's lines as the file holds them, once the file has the change and its lock is free.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "door_fixture.h"
#include "files/files.h"

namespace razized {
namespace {

using ListHistoryTest = DoorTest;

std::vector<std::string> linesOf(const BoardRecord& board) {
  return {board.fields.begin(), board.fields.end()};
}

// What the list and its lock look like at the moment the door records a change.
struct Seen {
  std::string list;
  bool lockFree = false;
};

void watchRecording(ScriptedHost& host, const std::string& listPath, std::vector<Seen>& seen) {
  host.onListChange([listPath, &seen] {
    std::string error;
    FileLock probe(listPath, 0, error);
    std::string bytes;
    readWholeFile(listPath, bytes, error);
    seen.push_back({bytes, probe.held()});
  });
}

TEST_F(ListHistoryTest, ADeleteHandsOverTheBoardsLinesAsTheFileHeldThem) {
  // CR LF lines, one longer than the door keeps, odd bytes: the history gets them exactly.
  const std::vector<std::string> odd = {
      "The Copper Lantern, a board with a name far too long for the door",
      "4",
      "telnet.copperlantern.example.org:2323",
      "\xB0\xB1\xB2",
      "Synchronet",
      "Lamplighter",
      "Harbor Bend",
      "24h",
      "",
      "tab\there"};
  std::string first = listFileText({sampleBoard(1)}, "\r\n");
  std::string second;
  for (const std::string& line : odd) second += line + "\r\n";
  std::string third = listFileText({sampleBoard(3)}, "\r\n");
  writeList(first + second + third);
  std::vector<Seen> seen;
  watchRecording(host, listPath(), seen);
  steps({"666", "2", "\r"});
  EXPECT_EQ(run(), RunEnd::HungUp);

  ASSERT_EQ(host.listChanges().size(), 1u);
  EXPECT_EQ(host.listChanges()[0], (ListChangeCall{DoorChange::Deleted, odd}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].list, first + third) << "recorded before the file had the change";
  EXPECT_TRUE(seen[0].lockFree) << "the history was written while the list was locked";
  // Logged first, as the door's own line of the change.
  size_t logged = host.findEvent(HostEvent::Log);
  while (logged < host.events().size() &&
         host.events()[logged].text.find("deleted board") == std::string::npos) {
    logged = host.findEvent(HostEvent::Log, logged + 1);
  }
  EXPECT_LT(logged, host.findEvent(HostEvent::ListChangeRecorded));
}

TEST_F(ListHistoryTest, AnAddHandsOverTheBoardAsTyped) {
  writeBoards(sampleBoards(2));
  std::vector<Seen> seen;
  watchRecording(host, listPath(), seen);
  BoardRecord typed = sampleBoard(3);
  typed.fields[FIELD_LEFT3 - 1] = "bbs.copperlantern.example:23";
  steps({"66", "\r"});
  answers(linesOf(typed));
  EXPECT_EQ(run(), RunEnd::HungUp);

  EXPECT_EQ(host.listChanges(), (std::vector<ListChangeCall>{{DoorChange::Added, linesOf(typed)}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].list, listFileText({sampleBoard(1), sampleBoard(2), typed}));
  EXPECT_TRUE(seen[0].lockFree);
}

// Nothing landed, so nothing is recorded. Each visit is scripted on a list of three boards.
struct NothingCase {
  const char* name;
  std::function<void(ScriptedHost&)> visit;
};

void PrintTo(const NothingCase& c, std::ostream* os) {
  *os << c.name;
}

class NothingLanded : public DoorTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingLanded, NothingIsHandedOver) {
  writeBoards(sampleBoards(3));
  GetParam().visit(host);
  EXPECT_EQ(run(), RunEnd::HungUp);
  EXPECT_TRUE(host.listChanges().empty());
}

std::string listIn(const ScriptedHost& host) {
  return host.directory() + "/" + LIST_FILE_NAME;
}

INSTANTIATE_TEST_SUITE_P(
    Visits, NothingLanded,
    ::testing::Values(NothingCase{"AddCancelled",
                                  [](ScriptedHost& host) {
                                    host.type("66").emptyPolls(1).type("\r");
                                    host.answer("");
                                  }},
                      NothingCase{"AddNotSaved",
                                  [](ScriptedHost& host) {
                                    // A directory where the lock file belongs: the list cannot be
                                    // locked.
                                    std::filesystem::create_directory(lockPathFor(listIn(host)));
                                    host.type("66").emptyPolls(1).type("\r");
                                    for (const std::string& field : sampleBoard(4).fields)
                                      host.answer(field);
                                  }},
                      NothingCase{"DeletedByAnotherNodeFirst",
                                  [](ScriptedHost& host) {
                                    host.type("666").emptyPolls(1);
                                    host.call([&host] {
                                      std::string error;
                                      ASSERT_EQ(replaceFileAtomically(
                                                    listIn(host),
                                                    listFileText({sampleBoard(2), sampleBoard(3)}),
                                                    error),
                                                Replaced::Yes);
                                    });
                                    host.type("\r");
                                  }}),
    [](const ::testing::TestParamInfo<NothingCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace razized
