// The plan of a restore: each ID put back or refused and why, the list's duplicate rule against
// the list as it is and the boards put back before, the list's capacity, and the plan's text.
#include "history/restore_plan.h"

#include <gtest/gtest.h>

#include "history_fixtures.h"

namespace razized {
namespace {

// Makes an asked ID whose removed board was found. A time in restoredAt marks that board as put
// back already, by a change whose number, id + 100, is only a filler. No place is set, so such a
// board can only go to the end of the list.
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
  // IDs 9 and 10 below collide with these two: "Copper Lantern BBS" counts as the same name as
  // "The Copper Lantern", and the address of ID 10 differs from the second only in case.
  std::vector<BoardRecord> list = {boardNamed("The Copper Lantern", "lantern.example"),
                                   boardNamed("Harbor Lights", "harbor.example:2323")};
  // The order matters, since each ID is judged against the list and the boards put back before it.
  // ID 12 is a duplicate only because ID 7 went in first, and the second ID 7 is refused as given
  // twice, not as a duplicate of itself.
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
  // The capacity of 4 leaves room for two boards beside the two in the list. IDs 7 and 13 take it,
  // so ID 14, which duplicates nothing, is refused as the list is full; refused IDs use up no
  // room.
  RestorePlan plan = planRestore(list, asked, 4);
  ASSERT_EQ(plan.steps.size(), asked.size());
  // One action for each asked ID, in the same order, as a refused ID keeps its step in the plan.
  const RestoreAction expected[] = {
      RestoreAction::PutBack,   RestoreAction::Unknown,         RestoreAction::Duplicate,
      RestoreAction::Duplicate, RestoreAction::RestoredAlready, RestoreAction::GivenTwice,
      RestoreAction::Duplicate, RestoreAction::PutBack,         RestoreAction::ListFull,
  };
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(plan.steps[i].action, expected[i]) << "ID " << asked[i].id;
  }
  // Both lists hold only the steps put back, in the same order, so the first ID belongs to the
  // first board. Here these are the asked entries at index 0 and 7.
  EXPECT_EQ(plan.idsToRestore(), (std::vector<int64_t>{7, 13}));
  EXPECT_EQ(plan.boardsToAdd(),
            (std::vector<BoardRecord>{asked[0].removed->board, asked[7].removed->board}));
  // Board numbers in the text count from 1, and a board still to be put back is numbered as if it
  // were in the list: ID 7 becomes board 3, which the refusal of ID 12 then cites. An unknown ID
  // and a board without a name both show "-".
  EXPECT_EQ(
      describeRestore(plan, list),
      "put back  ID 7   Neon Harbor         as board 3, at the end\n"
      "refuse    ID 8   -                   no deleted or pruned board has this ID\n"
      "refuse    ID 9   Copper Lantern BBS  already in the list: board 1 \"The Copper "
      "Lantern\" (same name)\n"
      "refuse    ID 10  Quiet Cove          already in the list: board 2 \"Harbor Lights\" "
      "(same address)\n"
      "refuse    ID 11  Old Restored        put back already on 2025-01-01 14:00\n"
      "refuse    ID 7   Neon Harbor         given twice\n"
      "refuse    ID 12  neon harbor         already in the list: board 3 \"Neon Harbor\", put "
      "back by this restore as ID 7 (same name)\n"
      "put back  ID 13  -                   as board 4, at the end\n"
      "refuse    ID 14  Late Comer          list full (4 boards)\n"
      "9 IDs asked: 2 to put back, 7 refused. The list holds 2 boards, and would then hold "
      "4.\n");
}

}  // namespace
}  // namespace razized

namespace razized {
namespace {

// A board that stood between before and after (either may be none: the list's end).
AskedBoard removedFrom(int64_t id, const BoardRecord& board, const BoardRecord* before,
                       const BoardRecord* after) {
  // The neighbours are stored as keys made from their records, not as positions, so they can be
  // found again after the list has changed. A null pointer leaves its side unset.
  AskedBoard asked = removed(id, board);
  BoardPlace place;
  if (before) place.before = boardKeyOf(*before);
  if (after) place.after = boardKeyOf(*after);
  asked.removed->place = place;
  return asked;
}

// Beta is the board put back in each case. It returns to its old place only if the neighbours it
// had are now next to each other, or if its one neighbour is still first or last; otherwise it
// goes to the end.
TEST(RestorePlace, ABoardGoesBackWhereItStoodWhenItsNeighboursAreStillSideBySide) {
  const BoardRecord a = boardNamed("Alpha", "a.example"), b = boardNamed("Beta", "b.example"),
                    c = boardNamed("Gamma", "c.example"), d = boardNamed("Delta", "d.example"),
                    x = boardNamed("Xray", "x.example");
  struct Case {
    const char* what;
    std::vector<BoardRecord> list;
    const BoardRecord* before;
    const BoardRecord* after;
    size_t placedAt;
    bool whereItWas;
    const char* said;
  };
  // placedAt is an index from 0 while the text counts from 1, so index 1 reads as "board 2". In
  // the case where a board came between, Alpha and Gamma are both still there, but Delta parts
  // them and Beta goes to index 3, the end.
  const Case cases[] = {
      {"between its neighbours",
       {a, c},
       &a,
       &c,
       1,
       true,
       "as board 2, where it was (after \"Alpha\")"},
      {"first, before its neighbour",
       {c, d},
       nullptr,
       &c,
       0,
       true,
       "as board 1, where it was (first)"},
      {"last, after its neighbour",
       {a, c},
       &c,
       nullptr,
       2,
       true,
       "as board 3, where it was (after \"Gamma\")"},
      {"the only board of an empty list",
       {},
       nullptr,
       nullptr,
       0,
       true,
       "as board 1, where it was (first)"},
      {"a board came between", {a, d, c}, &a, &c, 3, false, "as board 4, at the end"},
      {"its neighbour is gone", {c, d}, &a, &c, 2, false, "as board 3, at the end"},
      {"no longer last", {a, c, d}, &c, nullptr, 3, false, "as board 4, at the end"},
      {"no longer first", {d, c}, nullptr, &c, 2, false, "as board 3, at the end"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The capacity of 100 keeps a full list from deciding any of these cases.
    RestorePlan plan = planRestore(k.list, {removedFrom(5, b, k.before, k.after)}, 100);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].placedAt, k.placedAt);
    EXPECT_EQ(plan.steps[0].whereItWas, k.whereItWas);
    EXPECT_NE(describeRestore(plan, k.list).find(k.said), std::string::npos)
        << describeRestore(plan, k.list);
  }
  // A board removed before the history kept where: last, as ever.
  RestorePlan older = planRestore({a, c}, {removed(5, b)}, 100);
  // Without a stored place the board goes to index 2, the end of a list of two, though its old
  // neighbours may well be side by side.
  EXPECT_EQ(older.steps[0].placedAt, 2u);
  EXPECT_FALSE(older.steps[0].whereItWas);
  // Two neighbours deleted one after the other go back in place, whatever the order asked.
  RestorePlan both =
      planRestore({a, d}, {removedFrom(6, c, &b, &d), removedFrom(5, b, &a, &d)}, 100);
  ASSERT_EQ(both.steps.size(), 2u);
  EXPECT_FALSE(both.steps[0].whereItWas);  // Beta is not back yet: Gamma goes last
  // Alpha and Delta are still side by side at this point, since Gamma went behind Delta, so Beta
  // fits between them.
  EXPECT_TRUE(both.steps[1].whereItWas);
  // Each index is meant for the list as it is when that board goes in, so the boards must be added
  // in this order: Gamma at 2 gives Alpha, Delta, Gamma, then Beta at 1 gives Alpha, Beta, Delta,
  // Gamma.
  EXPECT_EQ(both.placesToAdd(), (std::vector<size_t>{2, 1}));
  // The position counts from 1 in the finished list: Gamma went in as the third board, and Beta,
  // put in ahead of it, moves it to fourth.
  EXPECT_EQ(both.steps[0].position, 4);
  EXPECT_EQ(both.steps[1].position, 2);
}

}  // namespace
}  // namespace razized
