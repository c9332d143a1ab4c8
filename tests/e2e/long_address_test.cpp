// A board reached at host:port takes 28 characters of address: typed into the add form and shown
// on the info screen of the real program, over its built-in screens, with every label whole.
#include <gtest/gtest.h>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// 28 characters: columns 19 to 46 of row 13.
const std::string ADDRESS = "bbs.copperlantern.example:23";
static_assert(sizeof "bbs.copperlantern.example:23" - 1 == 28);

// Row 13 of both screens: the address's label on the left, the location's on the right, and
// between them nothing but the address.
void expectAddressRow(const VtScreen& s) {
  EXPECT_EQ(cellsText(s, 5, 13, 13), "Phone/telnet:") << s.text();
  EXPECT_EQ(cellsText(s, 19, 13, 28), ADDRESS) << s.text();
  EXPECT_EQ(cellsText(s, 47, 13, 7), " Where:") << s.text();
  EXPECT_EQ(s.cell(46, 13).fg, s.cell(19, 13).fg) << "the address ends in its own colour";
}

bool infoShows(const VtScreen& s) {
  return rowHas(s, 17, "long two") && rowHas(s, 13, "Elsewhere");
}

TEST(LongAddress, TypedIntoTheFormAndShownOnTheInfoScreenWhole) {
  DoorData data;
  StartOptions options;
  options.args = data.args();
  auto door = startDoor(options, false);
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 7, "Gamma BBS"); }, SCREEN_MS))
      << door->screen().text();
  fromMenuToAddForm(*door);

  // The address typed with two characters too many: the bell, and the field stays at 28.
  door->send("Long Address BBS\r2\r" + ADDRESS + "xy");
  ASSERT_TRUE(door->waitFor([](const VtScreen& s) { return rowHas(s, 13, ADDRESS); }, SCREEN_MS))
      << door->screen().text();
  door->send("\r");
  ASSERT_TRUE(door->waitFor([](const VtScreen& s) { return s.cursor() == std::make_pair(19, 14); },
                            SCREEN_MS))
      << door->screen().text();
  expectAddressRow(door->screen());
  door->send("14400\rMystic\rlong sysop\rElsewhere\r24h\rlong one\rlong two\r");
  ASSERT_TRUE(door->waitFor([](const VtScreen& s) { return listShows(s, 8, "Long Address BBS"); },
                            SCREEN_MS))
      << door->screen().text();
  EXPECT_NE(data.listText().find("\n" + ADDRESS + "\n"), std::string::npos) << data.listText();

  // The new board's details: the info picker, down to board 4, Enter.
  door->send(LEFT);
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) { return s.cell(3, 5).fg == 11 && rowHas(s, 5, "Alpha"); }, SCREEN_MS))
      << door->screen().text();
  door->send(DOWN + DOWN + DOWN);
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) { return s.cell(3, 8).fg == 11 && rowHas(s, 8, "Long"); }, SCREEN_MS))
      << door->screen().text();
  door->send("\r");
  ASSERT_TRUE(door->waitFor(infoShows, SCREEN_MS)) << door->screen().text();
  expectAddressRow(door->screen());
  door->send(" ");
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return atMenu(s) && !infoShows(s); }, SCREEN_MS))
      << door->screen().text();
}

}  // namespace
}  // namespace razized::e2e
