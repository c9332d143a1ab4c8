// The duplicate rule's names, and the index that finds a board by address, then by name.
#include "model/duplicates.h"

#include <gtest/gtest.h>

#include "list_fixtures.h"

namespace razized {
namespace {

TEST(DuplicateRule, NamesMatchInAnyCaseWithoutTheAndBbs) {
  const char* same[] = {"Copper Lantern", "The Copper Lantern", "copper lantern BBS",
                        "THE COPPER LANTERN bbs", "  The Copper Lantern  "};
  for (const char* name : same) EXPECT_EQ(nameKey(name), "copper lantern") << name;
  EXPECT_NE(nameKey("Copper Lanterns"), nameKey("Copper Lantern"));
  EXPECT_NE(nameKey("Thermal Copper Lantern"), nameKey("Copper Lantern"));  // "The" a word
  EXPECT_EQ(nameKey("BBS"), "bbs");
}

// Guides that sort by name write a leading "The" at the end, after a comma.
TEST(DuplicateRule, ATrailingCommaTheIsALeadingThe) {
  const char* same[] = {"Copper Lantern, The", "copper lantern BBS, the", "Copper Lantern,The",
                        "The Copper Lantern BBS", "Copper Lantern , THE "};
  for (const char* name : same) EXPECT_EQ(nameKey(name), "copper lantern") << name;
  EXPECT_NE(nameKey("Copper Lantern, Theatre"), nameKey("Copper Lantern"));
  EXPECT_NE(nameKey("Copper Lantern The"), nameKey("Copper Lantern"));  // no comma: a word
  EXPECT_EQ(nameKey(", The"), ", the");
}

TEST(DuplicateRule, IndexFindsTheFirstBoardByAddressThenByName) {
  DuplicateIndex index;
  index.add(board({"Alpha", "", "alpha.example", "", "", "", "", "", "", ""}), 1);
  index.add(board({"Beta BBS", "", "", "", "", "", "", "", "", ""}), 2);
  index.add(board({"The Alpha", "", "other.example", "", "", "", "", "", "", ""}), 3);

  auto byAddress = index.find(board({"Gamma", "", "ALPHA.example:23"}));
  ASSERT_TRUE(byAddress);
  EXPECT_EQ(byAddress->number, 1);
  EXPECT_EQ(byAddress->by, SameBy::Address);

  auto byName = index.find(board({"beta", "", "new.example"}));
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->number, 2);
  EXPECT_EQ(byName->by, SameBy::Name);

  auto first = index.find(board({"alpha bbs"}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, 1);  // board 3 has the same name key; the first keeps it

  EXPECT_FALSE(index.find(board({"Delta", "", "delta.example"})));
  EXPECT_FALSE(index.find(board({"", "", ""})));  // empty keys match nothing
}

}  // namespace
}  // namespace razized
