// One list shared by several data directories through symbolic links: every node works on the
// link's target, under one lock beside it, and a link is never replaced by a file of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "boards/list_file.h"
#include "door/door.h"
#include "door_fixture.h"
#include "files/files.h"

namespace razized {
namespace fs = std::filesystem;
namespace {

BoardRecord nodeBoard(const std::string& node, int n) {
  BoardRecord r = sampleBoard(50 + n);
  r.fields[FIELD_NAME - 1] = node + " board " + std::to_string(n);
  return r;
}

// Adds board as the add form does, as a node whose data directory is dir.
void addThrough(ScriptedHost& host, const std::string& dir, const BoardRecord& board) {
  resetDoorState();
  host.setDirectory(dir);
  bindHost(&host);
  ASSERT_TRUE(loadBoardTable(nullptr));
  saveListChange(boardAdded(board));
}

bool isLink(const fs::path& p) {
  return fs::is_symlink(fs::symlink_status(p));
}

// Everything in dir, by name.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename());
  return out;
}

class SharedListTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    root = host.directory();
    shared = root / "shared";
    a = root / "a";
    b = root / "b";
    for (const fs::path& d : {shared, a, b}) fs::create_directory(d);
    target = shared / LIST_FILE_NAME;
    writeFile(target, listFileText(sampleBoards(2)));
    // One link absolute, one relative.
    fs::create_symlink(target, a / LIST_FILE_NAME);
    fs::create_symlink(fs::path("..") / "shared" / LIST_FILE_NAME, b / LIST_FILE_NAME);
  }

  fs::path root, shared, a, b, target;
};

TEST_F(SharedListTest, SavesThroughEachLinkLandInTheOneTargetAndKeepTheLinks) {
  addThrough(host, a, nodeBoard("a", 1));
  addThrough(host, b, nodeBoard("b", 1));
  removeBoard(1);  // through b: sample board 1
  saveBoardTable();
  EXPECT_EQ(readFile(target), listFileText({sampleBoard(2), nodeBoard("a", 1), nodeBoard("b", 1)}));
  EXPECT_TRUE(isLink(a / LIST_FILE_NAME));
  EXPECT_TRUE(isLink(b / LIST_FILE_NAME));
  EXPECT_EQ(fs::read_symlink(b / LIST_FILE_NAME), fs::path("..") / "shared" / LIST_FILE_NAME);
  // The lock and every temporary live beside the target; nothing is left beside the links.
  EXPECT_EQ(namesIn(a), std::set<std::string>{LIST_FILE_NAME});
  EXPECT_EQ(namesIn(b), std::set<std::string>{LIST_FILE_NAME});
  EXPECT_EQ(namesIn(shared), (std::set<std::string>{LIST_FILE_NAME, lockPathFor(LIST_FILE_NAME)}));
}

TEST_F(SharedListTest, NodesAddingThroughBothLinksAtOnceLoseNothing) {
  constexpr int PER_LINK = 3;
  constexpr int ROUNDS = 4;
  auto node = [&](int child) {
    host.setRealDelays(true);  // a wait for the lock sleeps rather than spins
    const fs::path& dir = child % 2 == 0 ? a : b;
    for (int n = 0; n < ROUNDS; ++n) {
      addThrough(host, dir, nodeBoard("node " + std::to_string(child), n));
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
  };
  for (int code : runInChildren(2 * PER_LINK, node)) EXPECT_EQ(code, 0);
  std::vector<BoardRecord> got = boardsInListText(readFile(target));
  std::set<std::string> names;
  for (const BoardRecord& r : got) names.insert(r.fields[0]);
  EXPECT_EQ(got.size(), 2u + 2 * PER_LINK * ROUNDS);
  for (int child = 0; child < 2 * PER_LINK; ++child) {
    for (int n = 0; n < ROUNDS; ++n) {
      EXPECT_EQ(names.count(nodeBoard("node " + std::to_string(child), n).fields[0]), 1u);
    }
  }
  EXPECT_TRUE(isLink(a / LIST_FILE_NAME));
  EXPECT_TRUE(isLink(b / LIST_FILE_NAME));
}

// A link to nothing is most likely a share that is not mounted: creating a fresh list would
// split the directory in two, so the door stops and says so, and the link stays.
TEST_F(SharedListTest, DanglingLinkIsReportedAndLeftAlone) {
  fs::path dangling = root / "c";
  fs::create_directory(dangling);
  fs::create_symlink(root / "unmounted" / LIST_FILE_NAME, dangling / LIST_FILE_NAME);
  host.setDirectory(dangling);
  host.type("\r");
  EXPECT_EQ(run(), RunEnd::ListUnreadable);
  ASSERT_FALSE(host.logLines().empty());
  EXPECT_NE(host.logLines().front().find("symbolic link"), std::string::npos)
      << host.logLines().front();
  EXPECT_TRUE(isLink(dangling / LIST_FILE_NAME));
  EXPECT_FALSE(fs::exists(root / "unmounted"));
}

// A link at the lock file's name is not followed: the door creates nothing where it points.
TEST_F(SharedListTest, LinkAtTheLockFilesNameIsNotFollowed) {
  fs::path elsewhere = root / "elsewhere";
  fs::create_directory(elsewhere);
  fs::path existing = elsewhere / "existing";
  writeFile(existing, "keep me");
  for (const fs::path& pointed : {elsewhere / "victim", existing}) {
    fs::remove(shared / lockPathFor(LIST_FILE_NAME));
    fs::create_symlink(pointed, shared / lockPathFor(LIST_FILE_NAME));
    std::string before = readFile(target);
    addThrough(host, a, nodeBoard("a", 1));
    EXPECT_EQ(readFile(target), before) << pointed;
    EXPECT_TRUE(isLink(shared / lockPathFor(LIST_FILE_NAME)));
  }
  EXPECT_FALSE(fs::exists(elsewhere / "victim"));
  EXPECT_EQ(readFile(existing), "keep me");
  ASSERT_FALSE(host.logLines().empty());
  EXPECT_NE(host.logLines().back().find("lock file"), std::string::npos) << host.logLines().back();
}

}  // namespace
}  // namespace razized
