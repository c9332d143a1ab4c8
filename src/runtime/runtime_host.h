// The real host: the door's services on a caller's line, with buffered output, polite polling,
// bounded type-ahead, the line editor, screen files, the idle limit and the caller's time.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "charset/charset.h"
#include "history/door_history.h"
#include "host/host.h"
#include "line/connection.h"
#include "runtime/board_owners.h"
#include "runtime/caller_rules.h"
#include "runtime/check_lines.h"
#include "runtime/gateway.h"
#include "runtime/input_queue.h"
#include "runtime/logger.h"
#include "runtime/output_buffer.h"
#include "runtime/poll_policy.h"
#include "runtime/screen_care.h"

namespace razized {

struct HostSettings {
  bool utf8 = false;  // the caller's terminal takes UTF-8 (else CP437)
  CallerRecord caller;
  std::string callerAddress;    // the history's Who when the caller has no name
  int node = 0;                 // the visit's node, for the list's history
  std::string directory;        // the list file's directory
  std::string screensDir;       // the sysop's screen files; empty: built-in screens only
  int idleSeconds = 300;        // 0: no idle limit; keys the door takes put it off, nothing else
  int64_t timeUpAtMicros = -1;  // on the connection's clock; -1: no limit
  bool localKeys = false;       // map local terminal keys to the door's key handler
  bool literal = false;         // the naive yardstick: no waiting, one write per print
  bool showChecks = false;      // the info screen says what the history's checks found
  CallerRules rules;
  bool callerIsSysop = false;  // the sysop (a local visit, or the caller --sysop names)
  bool gateway = false;        // the info screen offers a call to a board it can call
  bool allowPrivate = false;   // a call may go to a loopback, private or own address
  // Seconds since 1970: the date the info screen's check line counts its days to.
  std::function<int64_t()> wallClock = [] { return static_cast<int64_t>(std::time(nullptr)); };
};

// The line the idle limit and the time limit leave the caller with, on a row of its own cleared
// first (the cursor may stand on the footer).
inline constexpr std::string_view IDLE_NOTICE =
    "\x1b[0;40m\r\n\r\n\x1b[2KNo key for too long: closing the door. Goodbye.\r\n";
inline constexpr std::string_view TIME_UP_NOTICE =
    "\x1b[0;40m\r\n\r\n\x1b[2KYour time is up: closing the door. Goodbye.\r\n";

class RuntimeHost : public Host {
 public:
  RuntimeHost(Connection& connection, HostSettings settings, Logger& logger);

  // Input that came before the door started (what the charset probe read that was no report).
  void addInput(std::string_view bytes);
  // Sends what is buffered; ends the run (RunEnded{HungUp}) when the caller is gone.
  void flush();
  // Sends what is buffered and ignores a caller that is gone: for the end of a run.
  void flushQuietly();
  // The visit is over: a last try for the changes the list's history could not take yet.
  void finishHistory();
  // The visit is over: the terminal gets its colours and its cursor back, on a line of its own,
  // sent at once (a caller who is gone is ignored).
  void farewell(ScreenLeft left);

  // Host.
  void write(std::string_view bytes) override;
  void control(char byte) override;
  void delay(uint32_t milliseconds) override;
  void menuFunction(int16_t function, const char* argument) override;
  void inputField(char* buffer, int16_t maxLength, int16_t flags) override;
  void installHandler(int16_t kind, KeyHandler handler) override;
  void showFile(const char* name, const char* argument) override;
  uint8_t peekKey() override;
  void clearToEol() override;
  const CallerRecord& callerRecord() const override { return settings_.caller; }
  const std::string& directory() const override { return settings_.directory; }
  void log(std::string_view line) override;
  void recordListChange(DoorChange change, std::span<const std::string> lines,
                        const HostNeighbours& around) override;
  // With showChecks, the history's words for the board; else nothing.
  std::string checkLine(const HostBoardFields& board) override;
  uint64_t clockMillis() override;
  bool findByTyping() override { return settings_.rules.find; }
  bool mayAdd() override { return settings_.rules.addOpen || settings_.callerIsSysop; }
  // Under DeleteRule::Own asks the history who added the board, once the caller's own changes
  // are in it.
  DeleteRight mayDelete(const HostBoardFields& board) override;
  // With gateway, CALL_OFFER for a board it can call (and the call is offered until the caller
  // next reads the screen); else nothing.
  std::string callOffer(const HostBoardFields& board) override;

 private:
  // Waits up to timeoutMicros (WAIT_FOREVER: no limit) for input and queues what fits; ends the
  // run on a hang-up or a stop.
  bool receiveInput(int64_t timeoutMicros);
  // With keys waiting, now and then: the line (a hang-up, a stop) and the limits.
  void lookAtTheLine();
  // Ends the run with a notice when the idle limit or the caller's time has passed.
  void checkLimits();
  [[noreturn]] void endWithNotice(RunEnd reason, std::string_view notice, const char* why);
  [[noreturn]] void endHungUp(const std::string& why);
  void checkStop();
  // How long a wait for a key may last before a limit falls due; WAIT_FOREVER when none can.
  int64_t keyWaitMicros();
  // The door took this byte from the caller: a key (not a NUL, not 0xFF) puts off the idle limit.
  void tookByte(uint8_t byte);
  // A key: the idle limit starts again.
  void markKey();
  // The next character for the door (UTF-8 callers: decoded to CP437), or -1 for none yet.
  int nextDoorByte();
  // The next character on a CP437 line, input waiting: see takeCp437LineChar in the source.
  uint8_t takeCp437LineChar();
  bool takeLocalKey();
  // 0x09: the caller reads the screen; any key goes on (C, with a call offered, calls first).
  void waitForAnyKey();
  // The key C on an info screen that offers a call: the call, dialled and relayed. False when
  // it was refused or failed (said on row 24 for two seconds): the caller still reads the
  // screen. Ends the run when the caller hangs up or a limit falls due during the call.
  bool callOffered();
  // One line on row 24 in the host's grey, for two seconds; then the row is cleared.
  void rowNotice(const std::string& text);
  void consumeOneKey();
  void dropEscapeSequence();
  // 0x06: type-ahead is dropped.
  void discardTypeAhead();
  void send(std::string_view cp437);
  // The caller types into a field (the cursor shown) or no longer.
  void typing(bool on);
  bool holdOutputOnce();
  // The door is about to wait without a timer.
  void settle();
  // The door is about to wait for the caller's keys: the list's history takes what is noted.
  void beforeWaitingForTheCaller();

  Connection& connection_;
  HostSettings settings_;
  Logger& logger_;
  DoorHistory history_;
  OutputBuffer output_;
  ScreenCare screenCare_;
  InputQueue input_;
  std::string incoming_;  // the data of the last receive
  PollPolicy policy_;
  Utf8Decoder decoder_;
  KeyHandler localKeyHandler_ = nullptr;
  int64_t lastKeyMicros_;
  // Keys handed over since the line was last looked at.
  int keysSinceLook_ = 0;
  bool dropLogged_ = false;
  bool settled_ = false;
  // Set once an empty poll has let buffered output wait: the next one sends it.
  bool outputHeldOnce_ = false;
  std::unique_ptr<CheckLines> checkLines_;  // with showChecks
  std::unique_ptr<BoardOwners> owners_;     // with DeleteRule::Own, once asked
  bool ownersErrorLogged_ = false;
  bool checkErrorLogged_ = false;
  std::optional<CallTarget> offeredCall_;  // with gateway: the board the info screen offers
};

}  // namespace razized
