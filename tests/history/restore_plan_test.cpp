// The plan of a restore: each ID put back or refused and why, the list's duplicate rule against
// the list as it is and the boards put back before, the list's capacity, and the plan's text.
#include "history/restore_plan.h"

#include <gtest/gtest.h>

#include "history_fixtures.h"

namespace razized {
namespace {

AskedBoard removed(int64_t id, const BoardRecord& board, std::optional<int64_t> restoredAt = {}) {
  RemovedBoard gone;
  gone.id = id;
  gone.board = board;
  if (restoredAt) {
    gone.restoredBy = id + 100;
    gone.restoredAt = restoredAt;
  }
  return AskedBoard{id, gone};
}

using RestorePlanTest = InUtc;

TEST_F(RestorePlanTest, EachIdIsPutBackOrRefusedWithItsReason) {
  std::vector<BoardRecord> list = {boardNamed("The Copper Lantern", "lantern.example"),
                                   boardNamed("Harbor Lights", "harbor.example:2323")};
  std::vector<AskedBoard> asked = {
      removed(7, boardNamed("Neon Harbor", "neon.example")),
      AskedBoard{8, std::nullopt},
      removed(9, boardNamed("Copper Lantern BBS", "other.example")),
      removed(10, boardNamed("Quiet Cove", "HARBOR.example:2323")),
      removed(11, boardNamed("Old Restored", "old.example"), 1735740000),  // 2025-01-01 14:00
      removed(7, boardNamed("Neon Harbor", "neon.example")),
      removed(12, boardNamed("neon harbor", "")),
      removed(13, boardNamed("", "")),  // a board without a name or an address goes back too
      removed(14, boardNamed("Late Comer", "late.example")),
  };
  RestorePlan plan = planRestore(list, asked, 4);
  ASSERT_EQ(plan.steps.size(), asked.size());
  const RestoreAction expected[] = {
      RestoreAction::PutBack,   RestoreAction::Unknown,         RestoreAction::Duplicate,
      RestoreAction::Duplicate, RestoreAction::RestoredAlready, RestoreAction::GivenTwice,
      RestoreAction::Duplicate, RestoreAction::PutBack,         RestoreAction::ListFull,
  };
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(plan.steps[i].action, expected[i]) << "ID " << asked[i].id;
  }
  EXPECT_EQ(plan.idsToRestore(), (std::vector<int64_t>{7, 13}));
  EXPECT_EQ(plan.boardsToAdd(),
            (std::vector<BoardRecord>{asked[0].removed->board, asked[7].removed->board}));
  EXPECT_EQ(
      describeRestore(plan, list),
      "put back  ID 7   Neon Harbor         as board 3\n"
      "refuse    ID 8   -                   no deleted or pruned board has this ID\n"
      "refuse    ID 9   Copper Lantern BBS  already in the list: board 1 \"The Copper "
      "Lantern\" (same name)\n"
      "refuse    ID 10  Quiet Cove          already in the list: board 2 \"Harbor Lights\" "
      "(same address)\n"
      "refuse    ID 11  Old Restored        put back already on 2025-01-01 14:00\n"
      "refuse    ID 7   Neon Harbor         given twice\n"
      "refuse    ID 12  neon harbor         already in the list: board 3 \"Neon Harbor\", put "
      "back by this restore as ID 7 (same name)\n"
      "put back  ID 13  -                   as board 4\n"
      "refuse    ID 14  Late Comer          list full (4 boards)\n"
      "9 IDs asked: 2 to put back, 7 refused. The list holds 2 boards, and would then hold "
      "4.\n");
}

}  // namespace
}  // namespace razized
