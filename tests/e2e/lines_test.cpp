// What arrives on the line and what the door makes of it: telnet commands, Enter variants,
// control and escape bytes typed into a field, 0xFF both ways, the idle limit.
#include <gtest/gtest.h>
#include <libtelnet.h>

#include "door_steps.h"

namespace razized::e2e {
namespace {

const std::string IAC = "\xff";

std::unique_ptr<DoorProcess> openAddForm(DoorData& data, bool socket,
                                         std::vector<std::string> extra = {}) {
  StartOptions options;
  options.args = data.args();
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  auto door = startDoor(options, socket);
  EXPECT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  fromMenuToAddForm(*door);
  return door;
}

TEST(TelnetLine, CommandsNeverReachAFieldAndCrNulIsOneEnter) {
  DoorData data;
  auto door = openAddForm(data, true);
  ASSERT_FALSE(HasFatalFailure());
  // Name: a NOP, a window-size subnegotiation and a negotiation inside the typing, CR NUL.
  std::string name = "Ep" + IAC + "\xf1" + "si" + IAC + "\xfa\x1f" +
                     std::string("\0\x50\0\x19", 4) + IAC + "\xf0" + "lon" + IAC + "\xfb\x18" +
                     std::string("\r\0", 2);
  door->sendRaw(name);
  // The other nine fields, each ended with CR NUL or CR LF.
  for (int i = 2; i <= 10; ++i) {
    door->sendRaw("f" + std::to_string(i) + (i % 2 == 0 ? std::string("\r\0", 2) : "\r\n"));
  }
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 8, "Epsilon"); }, SCREEN_MS))
      << door->screen().text();
  std::vector<std::string> fields = data.addedFields();
  ASSERT_EQ(fields.size(), 10u) << data.listText();
  EXPECT_EQ(fields[0], "Epsilon");
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(fields[i - 1], "f" + std::to_string(i));
  // The door refused the terminal-type offer instead of ignoring it.
  EXPECT_NE(door->telnet()->wire().find(IAC + "\xfe\x18"), std::string::npos);
}

TEST(TelnetLine, ByteFfOfTheListShowsAsASpaceAndNeverReachesTheWire) {
  DoorData data;
  writeFile(data.list(), boardLines("Omega\xff"
                                    "BBS",
                                    "omega"));
  StartOptions options;
  options.args = data.args();
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  EXPECT_EQ(cellsText(door->screen(), 3, 5, 9), "Omega BBS");
  EXPECT_EQ(door->telnet()->wire().find("Omega\xff"), std::string::npos);
  // The file keeps the byte.
  EXPECT_NE(data.listText().find("Omega\xff"
                                 "BBS"),
            std::string::npos);
}

TEST(TelnetLine, NegotiatesCharacterModeWhenAsked) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"--negotiate"});
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  TelnetClient& client = *door->telnet();
  EXPECT_TRUE(client.received(TELNET_WILL, TELNET_TELOPT_ECHO));
  EXPECT_TRUE(client.received(TELNET_WILL, TELNET_TELOPT_SGA));
  EXPECT_TRUE(client.received(TELNET_DO, TELNET_TELOPT_SGA));
  EXPECT_TRUE(client.received(TELNET_WILL, TELNET_TELOPT_BINARY));
  EXPECT_TRUE(client.received(TELNET_DO, TELNET_TELOPT_BINARY));
}

TEST(TelnetLine, AsksForNothingWhenTheBbsHasNegotiated) {
  DoorData data;
  StartOptions options;
  options.args = data.args();
  auto door = DoorProcess::onSocket(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  EXPECT_EQ(door->telnet()->wire().find(IAC), std::string::npos);
}

struct JunkCase {
  const char* name;
  bool socket;
};

void PrintTo(const JunkCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldJunk : public ::testing::TestWithParam<JunkCase> {};

TEST_P(FieldJunk, ControlAndEscapeBytesNeverReachTheFile) {
  DoorData data;
  auto door = openAddForm(data, GetParam().socket);
  ASSERT_FALSE(HasFatalFailure());
  door->send("Ne\x1b[Dw\x01\x07 B\x1bOAoa\x1b[1;5Crd\x1b\x7f\x08\x08rd\r");
  for (int i = 2; i <= 10; ++i) door->send(std::string("x\x0b\x1b[2~\x04") + "\r");
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 8, "New Board"); }, SCREEN_MS))
      << door->screen().text();
  std::vector<std::string> fields = data.addedFields();
  ASSERT_EQ(fields.size(), 10u) << data.listText();
  EXPECT_EQ(fields[0], "New Board");
  for (int i = 1; i < 10; ++i) EXPECT_EQ(fields[i], "x");
  for (char c : data.listText()) {
    if (c != '\n') {
      EXPECT_GE(static_cast<uint8_t>(c), 0x20) << data.listText();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, FieldJunk,
                         ::testing::Values(JunkCase{"pty", false}, JunkCase{"socket", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A BBS that shows the door's CP437 to a UTF-8 caller as UTF-8 passes the caller's keys on as
// they are: UTF-8 typed on the CP437 line is stored as the CP437 characters it means, and a
// lone CP437 byte as itself.
TEST(Cp437Line, Utf8TypedThroughTheBbsIsStoredAsCp437) {
  DoorData data;
  auto door = openAddForm(data, false);
  ASSERT_FALSE(HasFatalFailure());
  door->send("Caf\xc3\xa9 \xe2\x94\x80 \x82\r");
  for (int i = 2; i <= 10; ++i) door->send("x\r");
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) { return listShows(s, 8, "Caf\u00e9 \u2500 \u00e9"); }, SCREEN_MS))
      << door->screen().text();
  std::vector<std::string> fields = data.addedFields();
  ASSERT_EQ(fields.size(), 10u) << data.listText();
  EXPECT_EQ(fields[0], "Caf\x82 \xc4 \x82");
}

TEST(TypeAhead, KeysTypedBeforeTheAddFormDoNotFillIt) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"--stdio"});
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  press(*door, RIGHT, pickerOnRow(2, 5));
  press(*door, RIGHT, barOn(3));
  ASSERT_FALSE(HasFatalFailure());
  // Enter opens the form; what is typed during its opening wipe is thrown away. The wipe has
  // begun once the bar, on row 22, is gone.
  press(*door, "\r", [](const VtScreen& s) { return !atMenu(s); });
  ASSERT_FALSE(HasFatalFailure());
  door->send("Junk\r");
  ASSERT_TRUE(door->waitFor(addFormReady, SCREEN_MS)) << door->screen().text();
  door->send("\r");  // an empty name: the form is cancelled
  ASSERT_TRUE(door->waitFor(barOn(3), SCREEN_MS));
  EXPECT_EQ(data.listText(), sampleList());
}

struct IdleCase {
  const char* name;
  bool socket;
};

void PrintTo(const IdleCase& c, std::ostream* os) {
  *os << c.name;
}

class IdleLimit : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleLimit, NoKeyForTheLimitEndsTheVisitWithANotice) {
  DoorData data;
  StartOptions options;
  options.args = data.args({"--idle", "1"});
  auto door = startDoor(options, GetParam().socket);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS));
  EXPECT_EQ(door->waitExit(4000), std::optional<int>(EXIT_IDLE));
  door->pump(100);
  EXPECT_NE(door->output().find("No key for too long"), std::string::npos);
  EXPECT_NE(data.logText().find("idle limit"), std::string::npos) << data.logText();
  EXPECT_EQ(data.listText(), sampleList());
}

INSTANTIATE_TEST_SUITE_P(Lines, IdleLimit,
                         ::testing::Values(IdleCase{"pty", false}, IdleCase{"socket", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IdleLimit, AppliesInsideAField) {
  DoorData data;
  auto door = openAddForm(data, false, {"--idle", "2"});
  ASSERT_FALSE(HasFatalFailure());
  door->send("Half");
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(EXIT_IDLE));
  EXPECT_EQ(data.listText(), sampleList());
}

}  // namespace
}  // namespace razized::e2e
