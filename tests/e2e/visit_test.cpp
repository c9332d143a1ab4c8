// A whole visit on the real binary, over each kind of line: list, info, add, delete, credits,
// and the list file afterwards.
#include <gtest/gtest.h>

#include "door_steps.h"

namespace razized::e2e {
namespace {

// Plays a caller's visit against the running door over five kinds of connection: two local
// terminals, standard input and output, a socket and a dialed connection. WholeVisit turns its
// parameter into start options and a DoorProcess, and both tests then alternate between sending
// keys and waiting for a screen, because the process paints in its own time. One test follows the
// board list through an add and a delete, and reads the list file and the log after the door has
// exited. The other watches background, cursor and colours up to the last byte.
enum class Way { LocalCp437, LocalUtf8, Stdio, Socket, Dialed };

struct WayCase {
  const char* name;
  Way way;
};

void PrintTo(const WayCase& c, std::ostream* os) {
  *os << c.name;
}

class WholeVisit : public ::testing::TestWithParam<WayCase> {
 protected:
  // The switch that picks the mode goes in front of the data arguments; the socket and dialed ways
  // pass the data arguments alone and leave the rest to their starters. For UTF-8 the locale and
  // the charset change together, since one steers what the door writes and the other how the
  // screen decodes it.
  std::unique_ptr<DoorProcess> start() {
    StartOptions options;
    options.args = data.args();
    switch (GetParam().way) {
      case Way::LocalCp437:
        options.args.insert(options.args.begin(), "--local");
        return DoorProcess::inPty(options);
      case Way::LocalUtf8:
        options.args.insert(options.args.begin(), "--local");
        options.env = {"LC_ALL=C.UTF-8"};
        options.charset = TerminalCharset::Utf8;
        return DoorProcess::inPty(options);
      case Way::Stdio:
        options.args.insert(options.args.begin(), "--stdio");
        return DoorProcess::inPty(options);
      case Way::Socket:
        return DoorProcess::onSocket(options);
      case Way::Dialed:
        return DoorProcess::dialingBack(options);
    }
    return nullptr;
  }
  DoorData data;
};

TEST_P(WholeVisit, ListInfoAddDeleteCredits) {
  auto door = start();
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 7, "Gamma BBS"); }, SCREEN_MS))
      << door->screen().text();
  EXPECT_TRUE(rowHas(door->screen(), 5, "Alpha BBS"));
  // The Greek letter is compared as Unicode, so one expectation serves the CP437 and the UTF-8
  // ways alike.
  EXPECT_TRUE(rowHas(door->screen(), 22, "C0NTiNU\u03b5"));

  visitInfo(*door);
  addBoard(*door, DELTA_TYPED);
  deleteFirstBoard(*door);
  // Alpha, Beta and Gamma stood on rows 5 to 7 and Delta came in below them; with Alpha deleted
  // the rest move up one, which puts Delta on row 7.
  EXPECT_TRUE(rowHas(door->screen(), 7, "Delta BBS"));
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));

  // Read only after the exit, when no more writing can follow. The added board comes last, in ten
  // lines like the others.
  EXPECT_EQ(data.listText(), boardLines("Beta BBS", "beta") + boardLines("Gamma BBS", "gamma") +
                                 "Delta BBS\n3\ndelta.example\n14400\nMystic\ndelta sysop\n"
                                 "Elsewhere\n9-5\ndelta one\ndelta two\n");
  std::string log = data.logText();
  EXPECT_NE(log.find("start:"), std::string::npos) << log;
  EXPECT_EQ(log.find("menu function"), std::string::npos) << "no line a sysop cannot read: " << log;
  EXPECT_NE(log.find("added board \"Delta BBS\""), std::string::npos) << log;
  EXPECT_NE(log.find("deleted board \"Alpha BBS\""), std::string::npos) << log;
  EXPECT_NE(log.find("end: the caller left through the menu (exit 0)"), std::string::npos) << log;
}

// A light terminal shows every cell the door leaves on the terminal's own background light; the
// cursor would blink on the menu bar; and the shell, or telnet's last words, would come out in the
// door's colours where the credits left the cursor.
TEST_P(WholeVisit, PaintsItsOwnBlackHidesTheCursorButInTheFormAndGivesTheTerminalBack) {
  auto door = start();
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 7, "Gamma BBS"); }, SCREEN_MS))
      << door->screen().text();
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  EXPECT_EQ(door->screen().cellsOnDefaultBackground(), "");
  EXPECT_FALSE(door->screen().cursorVisible());
  fromMenuToAddForm(*door);
  EXPECT_EQ(door->screen().cellsOnDefaultBackground(), "");
  EXPECT_TRUE(door->screen().cursorVisible());
  press(*door, "\r", barOn(3));  // no name: back to the list
  EXPECT_EQ(door->screen().cellsOnDefaultBackground(), "");
  EXPECT_FALSE(door->screen().cursorVisible());
  // The bar is on item 3 after the form, so two steps left bring it to item 1 before leaving.
  press(*door, LEFT + LEFT, barOn(1));
  leave(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  // The process may be gone while its last output is still unread; without this the checks below
  // could see a screen from before the terminal was given back.
  door->readToEnd(2000);
  EXPECT_TRUE(door->screen().cursorVisible());
  EXPECT_TRUE(door->screen().penIsDefault());
  EXPECT_EQ(door->screen().cursor().first, 1);
  EXPECT_EQ(door->screen().text(), std::string(24, '\n'));
}

INSTANTIATE_TEST_SUITE_P(Ways, WholeVisit,
                         ::testing::Values(WayCase{"local_cp437", Way::LocalCp437},
                                           WayCase{"local_utf8", Way::LocalUtf8},
                                           WayCase{"stdio", Way::Stdio},
                                           WayCase{"socket", Way::Socket},
                                           WayCase{"dialed", Way::Dialed}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized::e2e
