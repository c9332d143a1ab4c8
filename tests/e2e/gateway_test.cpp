// --gateway on the real binary: the caller calls a board from its info screen. Every board is a
// server this test starts on a loopback address; the door may call it only with --allow-private.
#include <gtest/gtest.h>
#include <unistd.h>

#include "bytes.h"
#include "door_steps.h"
#include "loopback_board.h"

namespace razized::e2e {
namespace {

const std::string IAC = "\xff";

// A list whose first board is the loopback board at this address.
struct GatewayData : DoorData {
  explicit GatewayData(const std::string& address) {
    writeFile(list(), "Loop BBS\n1\n" + address +
                          "\n33600\nMystic\nloop sysop\nHere\n24h\n"
                          "loop note one\nloop note two\n" +
                          boardLines("Beta BBS", "beta"));
  }
};

// The greeting of a telnet board: it will echo and suppress go-ahead, and asks for the window.
const std::string TELNET_GREETING = IAC + "\xfb\x01" + IAC + "\xfb\x03" + IAC + "\xfd\x1f" +
                                    "\x1b[2J\x1b[1;1H\xdb\xdb Welcome to Loop \xdb\xdb\r\nName: ";

std::unique_ptr<DoorProcess> startGatewayDoor(const GatewayData& data,
                                              std::vector<std::string> extra, bool utf8 = false) {
  StartOptions options;
  options.args = {"--stdio", "--data", data.dir.path(), "--log", data.log(), "--gateway"};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  if (utf8) {
    options.args.push_back("--charset");
    options.args.push_back("utf8");
    options.charset = TerminalCharset::Utf8;
  }
  return DoorProcess::inPty(options);
}

// Back at the list with the info item selected: to item 1, and out through the credits.
void leaveFromTheInfoItem(DoorProcess& door) {
  press(door, LEFT, barOn(1));
  if (::testing::Test::HasFatalFailure()) return;
  leave(door);
}

// From the start: the info screen of the first board, its fields in and the call offered.
void toTheOffer(DoorProcess& door) {
  ASSERT_TRUE(door.waitFor(atMenu, SCREEN_MS)) << door.screen().text();
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  door.send("\r");
  ASSERT_TRUE(door.waitFor(
      [](const VtScreen& s) {
        return rowHas(s, 17, "loop note two") && rowHas(s, 21, "C: call this board");
      },
      SCREEN_MS))
      << door.screen().text();
}

TEST(Gateway, CallsTheBoardRelaysAndComesBackToTheList) {
  LoopbackBoard board(TELNET_GREETING);
  board.answer();
  GatewayData data(board.address());
  auto door = startGatewayDoor(data, {"--allow-private"});
  toTheOffer(*door);
  if (HasFatalFailure()) return;

  door->send("C");
  ASSERT_TRUE(door->waitForText("\u2588\u2588 Welcome to Loop \u2588\u2588", SCREEN_MS))
      << door->screen().text();
  door->send("guest\r");
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return rowHas(s, 2, "Name: guest"); }, SCREEN_MS))
      << door->screen().text();
  door->send("\x1d");  // Ctrl-]
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 5, "Loop BBS"); }, SCREEN_MS))
      << door->screen().text();

  // Answered as a terminal: DO ECHO, DO SGA, the window of 80 by 25; Enter as CR NUL.
  std::string sent = board.received();
  EXPECT_NE(sent.find(IAC + "\xfd\x01"), std::string::npos) << hexBytes(sent);
  EXPECT_NE(sent.find(IAC + "\xfd\x03"), std::string::npos) << hexBytes(sent);
  EXPECT_NE(sent.find(IAC + "\xfa\x1f" + std::string("\0P\0\x19", 4) + IAC + "\xf0"),
            std::string::npos)
      << hexBytes(sent);
  EXPECT_NE(sent.find(std::string("guest\r\0", 7)), std::string::npos) << hexBytes(sent);
  EXPECT_EQ(board.calls(), 1);
  // The door closed the board's socket when the call ended.
  EXPECT_TRUE(board.waitCallerClosed(2000, [&] { door->pump(20); }));

  // The visit goes on: the list, then the credits.
  leaveFromTheInfoItem(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  std::string log = data.logText();
  EXPECT_NE(log.find("call: Loop BBS at " + board.address() + " (telnet, " + board.address() +
                     ") connected"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("call: Loop BBS at " + board.address() +
                     " ended: the caller pressed Ctrl-]; 25 bytes to the board, "),
            std::string::npos)
      << log;
}

// The same board written as raw: no telnet either way, Enter as the caller's CR; the board
// hangs up, and a UTF-8 caller sees its CP437 as the door's own text.
TEST(Gateway, ARawBoardThatHangsUpForAUtf8Caller) {
  LoopbackBoard board("\xdb Raw \xdb> ");
  board.answer();
  GatewayData data("raw://" + board.address());
  auto door = startGatewayDoor(data, {"--allow-private"}, true);
  toTheOffer(*door);
  if (HasFatalFailure()) return;

  door->send("c");
  ASSERT_TRUE(door->waitForText("\u2588 Raw \u2588>", SCREEN_MS)) << door->screen().text();
  door->send("bye\r");
  ASSERT_TRUE(
      door->waitFor([](const VtScreen& s) { return listShows(s, 5, "Loop BBS"); }, SCREEN_MS))
      << door->screen().text();
  EXPECT_EQ(hexBytes(board.received()), hexBytes("bye\r"));
  leaveFromTheInfoItem(*door);
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(0));
  EXPECT_NE(data.logText().find("ended: the board hung up; 4 bytes to the board"),
            std::string::npos)
      << data.logText();
}

// Without --allow-private a loopback board is never called: the reason on row 24, no connection
// made, and the info screen still waits for its key.
TEST(Gateway, ALoopbackBoardIsNotCalledWithoutAllowPrivate) {
  LoopbackBoard board(TELNET_GREETING);  // listening, but nothing takes a connection
  GatewayData data(board.address());
  auto door = startGatewayDoor(data, {});
  toTheOffer(*door);
  if (HasFatalFailure()) return;

  door->send("C");
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) { return rowHas(s, 24, "refused by policy: loopback address"); },
      SCREEN_MS))
      << door->screen().text();
  ASSERT_TRUE(door->waitFor(
      [](const VtScreen& s) { return s.rowText(24).find_first_not_of(' ') == std::string::npos; },
      SCREEN_MS))
      << door->screen().text();
  EXPECT_FALSE(board.connectionWaiting());
  EXPECT_TRUE(rowHas(door->screen(), 17, "loop note two"));
  door->send(" ");
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  EXPECT_FALSE(board.connectionWaiting());
  EXPECT_NE(data.logText().find("not made: refused by policy: loopback address"), std::string::npos)
      << data.logText();
}

// The caller hangs up in the middle of a call: the door closes the board's socket and ends.
TEST(Gateway, TheCallersHangUpEndsTheCall) {
  LoopbackBoard board(TELNET_GREETING);
  board.answer();
  GatewayData data(board.address());
  auto door = startGatewayDoor(data, {"--allow-private"});
  toTheOffer(*door);
  if (HasFatalFailure()) return;
  door->send("C");
  ASSERT_TRUE(door->waitForText("Welcome to Loop", SCREEN_MS)) << door->screen().text();
  door->hangUp();
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(EXIT_HUNG_UP));
  EXPECT_TRUE(board.waitCallerClosed(2000, [] { usleep(20'000); }));
  // The pty's hang-up comes as SIGHUP, or as the end of the line.
  std::string log = data.logText();
  EXPECT_TRUE(log.find("ended: stopped by SIGHUP") != std::string::npos ||
              log.find("ended: the caller hung up") != std::string::npos)
      << log;
}

// The visit's idle limit holds during a call: what the board sends is no key of the caller's.
// (The limit is longer than the info screen's four seconds of fading, which come before C.)
TEST(Gateway, TheIdleLimitEndsAQuietCall) {
  LoopbackBoard board(TELNET_GREETING);
  board.answer();
  GatewayData data(board.address());
  auto door = startGatewayDoor(data, {"--allow-private", "--idle", "8"});
  toTheOffer(*door);
  if (HasFatalFailure()) return;
  door->send("C");
  ASSERT_TRUE(door->waitForText("Welcome to Loop", SCREEN_MS)) << door->screen().text();
  ASSERT_TRUE(door->waitForText("No key for too long", 3 * SCREEN_MS)) << door->screen().text();
  EXPECT_EQ(door->waitExit(5000), std::optional<int>(EXIT_IDLE));
  EXPECT_TRUE(board.waitCallerClosed(2000, [] { usleep(20'000); }));
  EXPECT_NE(data.logText().find("ended: no key within the idle limit"), std::string::npos)
      << data.logText();
}

// Without --gateway no call is offered, and C is any key.
TEST(Gateway, NoOfferWithoutTheOption) {
  LoopbackBoard board(TELNET_GREETING);
  GatewayData data(board.address());
  StartOptions options;
  options.args = {"--stdio", "--data", data.dir.path(), "--log", data.log(), "--allow-private"};
  auto door = DoorProcess::inPty(options);
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  press(*door, RIGHT, pickerOnRow(2, 5));
  if (HasFatalFailure()) return;
  door->send("\r");
  ASSERT_TRUE(door->waitForText("loop note two", SCREEN_MS)) << door->screen().text();
  EXPECT_FALSE(screenHas(door->screen(), "call this board"));
  door->send("C");
  ASSERT_TRUE(door->waitFor(atMenu, SCREEN_MS)) << door->screen().text();
  EXPECT_FALSE(board.connectionWaiting());
}

}  // namespace
}  // namespace razized::e2e
