// The real host's services: output kept until the caller must see it, input polled without
// burning the processor, control bytes 0x06 and 0x09, fields, screens and the limits of a visit.
#include "runtime/runtime_host.h"

#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>

#include "files/files.h"
#include "line/signals.h"
#include "runtime/escape_sequence.h"
#include "runtime/field_editor.h"
#include "runtime/local_keys.h"
#include "runtime/screen_files.h"

namespace razized {

namespace {

// Output kept beyond this is sent at once, so a runaway print cannot grow the buffer forever.
constexpr size_t FLUSH_ABOVE = 64 * 1024;
// With keys waiting, the line and the limits are looked at once every so many keys.
constexpr int LOOK_EVERY_KEYS = 32;
// How long the rest of an escape sequence may take to follow its ESC when a key is consumed.
constexpr int64_t SEQUENCE_REST_MICROS = 50'000;
// Polls come back at the idle quantum until the door settles: the door may time the caller's
// typing for KEY_TIMING_MS.
static_assert(KEY_TIMING_MS * 1000 < SETTLE_MICROS);
// Reads of type-ahead thrown away at one 0x06, at most (a flooding caller cannot hold the door).
constexpr int DISCARD_READS = 64;
// The host's own notices: row 24, plain grey, within 79 columns so that the row never scrolls.
constexpr const char* ROW_24 = "\x1b[24;1H";
constexpr const char* NOTICE_COLOUR = "\x1b[0;37m";
constexpr size_t NOTICE_WIDTH = 79;

// The shorter of two waits, either of which may be WAIT_FOREVER.
int64_t sooner(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

RuntimeHost::RuntimeHost(Connection& connection, HostSettings settings, Logger& logger)
    : connection_(connection),
      settings_(std::move(settings)),
      logger_(logger),
      history_(settings_.directory,
               Actor{settings_.node, settings_.caller.name.empty() ? settings_.callerAddress
                                                                   : settings_.caller.name},
               [this](std::string_view line) { log(line); }),
      output_(settings_.utf8),
      lastKeyMicros_(connection.nowMicros()) {
  if (settings_.showChecks) {
    checkLines_ = std::make_unique<CheckLines>(settings_.directory, settings_.wallClock);
  }
}

void RuntimeHost::addInput(std::string_view bytes) {
  input_.push(bytes);
}

void RuntimeHost::flush() {
  outputHeldOnce_ = false;
  if (output_.empty()) return;
  if (connection_.send(output_.take())) return;
  checkStop();  // a stop signal that ended the write is said as such
  endHungUp("the caller is gone (output failed)");
}

void RuntimeHost::flushQuietly() {
  if (!output_.empty()) connection_.send(output_.take());
}

void RuntimeHost::send(std::string_view cp437) {
  if (cp437.empty()) return;
  std::string cared;
  screenCare_.pass(cp437, cared);
  output_.append(cared);
  if (settings_.literal || output_.size() > FLUSH_ABOVE) flush();
}

void RuntimeHost::write(std::string_view bytes) {
  checkStop();
  send(bytes);
}

void RuntimeHost::control(char byte) {
  checkStop();
  if (byte == CONTROL_READ_SCREEN) {
    waitForAnyKey();
  } else if (byte == CONTROL_DROP_TYPE_AHEAD) {
    discardTypeAhead();
  }
}

void RuntimeHost::delay(uint32_t milliseconds) {
  checkStop();
  flush();
  int64_t deadline = connection_.nowMicros() + static_cast<int64_t>(milliseconds) * 1000;
  for (;;) {
    int64_t left = deadline - connection_.nowMicros();
    if (left <= 0) return;
    receiveInput(left);  // input is kept; a hang-up ends the run here too
  }
}

// Function 20, which the door calls as a visit starts and ends, has nothing to do on this
// host, and the sysop's log has nothing to say of it. Any other is named as one this host lacks.
void RuntimeHost::menuFunction(int16_t function, const char* argument) {
  if (function == 20) return;
  std::string text = "the door asked for host function " + std::to_string(function);
  if (argument != nullptr && *argument != '\0') text += std::string(" (\"") + argument + "\")";
  log(text + ", which razized does not have; nothing was done");
}

void RuntimeHost::inputField(char* buffer, int16_t maxLength, int16_t flags) {
  (void)flags;  // FIELD_PLAIN is the only kind there is: a plain field that starts empty
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  if (maxLength <= 0) return;
  checkStop();
  FieldEditor editor(maxLength, settings_.utf8);
  typing(true);
  for (;;) {
    while (!input_.empty()) {
      uint8_t byte = settings_.utf8 ? input_.pop() : takeCp437LineChar();
      tookByte(byte);
      FieldEditor::Step step = editor.feed(byte);
      send(step.echo);
      if (!step.done) continue;
      // The editor keeps at most maxLength printable characters.
      const std::string& text = editor.text();
      std::memcpy(buffer, text.data(), text.size());
      buffer[text.size()] = '\0';
      policy_.reset();
      typing(false);
      flush();
      return;
    }
    flush();
    checkLimits();
    beforeWaitingForTheCaller();
    receiveInput(keyWaitMicros());
  }
}

void RuntimeHost::installHandler(int16_t kind, KeyHandler handler) {
  if (kind == HANDLER_LOCAL_KEY) {
    localKeyHandler_ = handler;
  } else {
    log("handler of kind " + std::to_string(kind) + " not supported, ignored");
  }
}

void RuntimeHost::showFile(const char* name, const char* argument) {
  (void)argument;  // always empty: there is only one way to show a screen
  if (name == nullptr) return;
  if (std::optional<std::string> path = findScreenFile(settings_.screensDir, name)) {
    std::string bytes;
    std::string error;
    if (readWholeFile(*path, bytes, error) == ReadResult::Ok) {
      send(screenBody(bytes));
      return;
    }
    log("screen file " + *path + " cannot be read: " + error);
  }
  if (std::optional<std::string_view> builtin = builtinScreen(name)) {
    send(screenBody(*builtin));
    return;
  }
  log(std::string("no screen file ") + name);
}

// The door often polls once between two parts of one screen (the menu bar, then the picker's
// highlight). The first empty poll after new output therefore returns at once and keeps the
// output; the next one sends it all in one write before it waits.
bool RuntimeHost::holdOutputOnce() {
  if (settings_.literal || output_.empty() || outputHeldOnce_) return false;
  outputHeldOnce_ = true;
  return true;
}

uint8_t RuntimeHost::peekKey() {
  checkStop();
  if (!input_.empty() && ++keysSinceLook_ >= LOOK_EVERY_KEYS) lookAtTheLine();
  if (input_.empty()) {
    keysSinceLook_ = 0;
    receiveInput(0);
  }
  if (input_.empty() && holdOutputOnce()) {
    policy_.emptyPoll();
    return 0;
  }
  if (input_.empty()) {
    flush();
    checkLimits();
    beforeWaitingForTheCaller();
    if (!settings_.literal) {
      int64_t quantum = policy_.quantumMicros(connection_.nowMicros());
      if (quantum == WAIT_FOREVER) settle();
      // The idle and time limits still fall due on time, however long the quantum. A wait of
      // nothing has been made already: the line was looked at above.
      int64_t wait = sooner(quantum, keyWaitMicros());
      if (wait != 0) receiveInput(wait);
    }
  }
  if (settings_.localKeys && localKeyHandler_ != nullptr && takeLocalKey()) {
    markKey();
    return 0;
  }
  int byte = nextDoorByte();
  if (byte < 0) {
    policy_.emptyPoll();
    return 0;
  }
  tookByte(static_cast<uint8_t>(byte));
  policy_.delivered(static_cast<uint8_t>(byte), connection_.nowMicros());
  return static_cast<uint8_t>(byte);
}

// A door about to wait without a timer gives back to the system the memory it has freed: the
// heap's free pages are the node's own (copied from the server as it wrote them), and an idle
// node then holds only what it uses. Once per quiet spell.
void RuntimeHost::settle() {
  if (settled_) return;
  settled_ = true;
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void RuntimeHost::clearToEol() {
  send("\x1b[K");
}

void RuntimeHost::log(std::string_view line) {
  logger_.line(line);
}

// The change is in the list already: it is noted here and recorded when the door next waits
// for the caller, so that the caller sees the list at once whatever the history does. A stop or
// a hang-up is not looked at here: a change saved after the caller left is recorded too.
void RuntimeHost::recordListChange(DoorChange change, std::span<const std::string> lines,
                                   const HostNeighbours& around) {
  auto recordOf = [](std::span<const std::string> text) {
    BoardRecord board;
    for (size_t i = 0; i < text.size() && i < board.fields.size(); ++i) board.fields[i] = text[i];
    return board;
  };
  BoardNeighbours neighbours;
  if (!around.before.empty()) neighbours.before = recordOf(around.before);
  if (!around.after.empty()) neighbours.after = recordOf(around.after);
  history_.note(change == DoorChange::Deleted ? ChangeKind::Deleted : ChangeKind::Added,
                recordOf(lines), static_cast<int64_t>(std::time(nullptr)), neighbours);
}

// The caller has the screen; while the door waits for a key, the history takes what is noted.
void RuntimeHost::beforeWaitingForTheCaller() {
  history_.recordNoted();
}

void RuntimeHost::typing(bool on) {
  std::string cursor;
  screenCare_.setTyping(on, cursor);
  output_.append(cursor);
}

void RuntimeHost::farewell(ScreenLeft left) {
  std::string back;
  screenCare_.farewell(left, back);
  output_.append(back);
  flushQuietly();
}

void RuntimeHost::finishHistory() {
  history_.finish();
}

std::string RuntimeHost::checkLine(const HostBoardFields& board) {
  if (!checkLines_) return "";
  std::string error;
  std::string line = checkLines_->lineFor(board, error);
  // Once a visit: the history stays as it is while the caller reads board after board.
  if (!error.empty() && !checkErrorLogged_) {
    logger_.line("--show-checks: the checks cannot be shown: " + error);
    checkErrorLogged_ = true;
  }
  return line;
}

uint64_t RuntimeHost::clockMillis() {
  return static_cast<uint64_t>(connection_.nowMicros() / 1000);
}

DeleteRight RuntimeHost::mayDelete(const HostBoardFields& board) {
  if (settings_.callerIsSysop) return DeleteRight::Allowed;
  switch (settings_.rules.deleteRule) {
    case DeleteRule::All:
      return DeleteRight::Allowed;
    case DeleteRule::None:
      return DeleteRight::SysopOnly;
    case DeleteRule::Own:
      break;
  }
  history_.recordNoted();  // a board this caller has just added is theirs
  if (!owners_) owners_ = std::make_unique<BoardOwners>(settings_.directory);
  std::string error;
  bool theirs = owners_->addedBy(board, settings_.caller.name, error);
  if (!error.empty() && !ownersErrorLogged_) {
    logger_.line("--delete own: the history cannot be read, so no caller deletes: " + error);
    ownersErrorLogged_ = true;
  }
  return theirs ? DeleteRight::Allowed : DeleteRight::NotTheCallers;
}

bool RuntimeHost::receiveInput(int64_t timeoutMicros) {
  incoming_.clear();  // kept from read to read: a flood costs no allocation per read
  switch (connection_.receive(incoming_, timeoutMicros)) {
    case Received::Data:
      if (input_.push(incoming_) > 0 && !dropLogged_) {
        dropLogged_ = true;
        log("the caller sends faster than the door reads: input beyond " +
            std::to_string(TYPE_AHEAD_BYTES) + " bytes of type-ahead dropped");
      }
      return true;
    case Received::Nothing:
      return false;
    case Received::Closed:
      endHungUp("the caller hung up");
    case Received::Stopped:
      checkStop();
      return false;
  }
  return false;
}

void RuntimeHost::lookAtTheLine() {
  keysSinceLook_ = 0;
  receiveInput(0);
  checkLimits();
}

void RuntimeHost::checkLimits() {
  int64_t now = connection_.nowMicros();
  if (settings_.idleSeconds > 0 &&
      now - lastKeyMicros_ >= static_cast<int64_t>(settings_.idleSeconds) * 1'000'000) {
    endWithNotice(RunEnd::Idle, IDLE_NOTICE, "no key within the idle limit");
  }
  if (settings_.timeUpAtMicros >= 0 && now >= settings_.timeUpAtMicros) {
    endWithNotice(RunEnd::TimeUp, TIME_UP_NOTICE, "the caller's time ran out");
  }
}

void RuntimeHost::endWithNotice(RunEnd reason, std::string_view notice, const char* why) {
  std::string cared;
  screenCare_.pass(notice, cared);
  output_.append(cared);
  flushQuietly();
  log(why);
  throw RunEnded{reason};
}

void RuntimeHost::endHungUp(const std::string& why) {
  log(why);
  throw RunEnded{RunEnd::HungUp};
}

void RuntimeHost::checkStop() {
  int signal = connection_.stopSignal();
  if (signal == 0) return;
  endHungUp(signal == SIGHUP ? std::string("the caller hung up (SIGHUP)")
                             : std::string("stopped by ") + signalName(signal));
}

int64_t RuntimeHost::keyWaitMicros() {
  int64_t now = connection_.nowMicros();
  int64_t wait = WAIT_FOREVER;
  if (settings_.idleSeconds > 0) {
    int64_t idleAt = lastKeyMicros_ + static_cast<int64_t>(settings_.idleSeconds) * 1'000'000;
    wait = std::max<int64_t>(idleAt - now, 0);
  }
  if (settings_.timeUpAtMicros >= 0) {
    wait = sooner(wait, std::max<int64_t>(settings_.timeUpAtMicros - now, 0));
  }
  return wait;
}

void RuntimeHost::tookByte(uint8_t byte) {
  if (byte != 0x00 && byte != 0xFF) markKey();
}

void RuntimeHost::markKey() {
  lastKeyMicros_ = connection_.nowMicros();
  settled_ = false;  // the door is busy again; at the next quiet spell it settles anew
}

int RuntimeHost::nextDoorByte() {
  while (!input_.empty()) {
    if (input_.front() == 0) {  // a NUL is no key (and the door could not tell it from none)
      input_.drop(1);
      continue;
    }
    if (!settings_.utf8) return takeCp437LineChar();
    char32_t ch = decoder_.feed(input_.pop());
    if (ch == 0) continue;  // a sequence still open
    int cp437 = unicodeToCp437(ch);
    if (cp437 > 0) return cp437;  // a character CP437 cannot show is no key for the door
  }
  return -1;
}

// A BBS may turn the door's CP437 into UTF-8 for a UTF-8 caller and pass the caller's keys
// through as they are: on a CP437 line a whole UTF-8 sequence of two to four bytes is that
// character (as its CP437 byte, '?' when CP437 has none), and every other byte is the CP437
// character it is, so a CP437 caller's own high bytes read as ever. The rest of a sequence that
// has begun gets the time the rest of an escape sequence gets. The one ambiguity: CP437 text
// that happens to be valid UTF-8 (0xC3 0xA9 typed as two characters) reads as one character.
uint8_t RuntimeHost::takeCp437LineChar() {
  using Kind = Utf8Sequence::Kind;
  Utf8Sequence sequence = readUtf8Sequence(input_.peek(UTF8_LONGEST));
  if (sequence.kind == Kind::Incomplete) {
    int64_t deadline = connection_.nowMicros() + SEQUENCE_REST_MICROS;
    for (int64_t left;
         sequence.kind == Kind::Incomplete && (left = deadline - connection_.nowMicros()) > 0;) {
      receiveInput(left);
      sequence = readUtf8Sequence(input_.peek(UTF8_LONGEST));
    }
  }
  if (sequence.kind != Kind::Complete) return input_.pop();
  input_.drop(sequence.length);
  int cp437 = unicodeToCp437(sequence.ch);
  return cp437 >= 0 ? static_cast<uint8_t>(cp437) : '?';
}

// A sequence split on its way (two writes of the terminal, two reads) gets the time the rest of
// an escape sequence gets to come whole.
bool RuntimeHost::takeLocalKey() {
  if (input_.empty() || input_.front() != static_cast<uint8_t>(ESC)) return false;
  if (beginsLocalKey(input_.peek(LOCAL_KEY_LONGEST))) {
    int64_t deadline = connection_.nowMicros() + SEQUENCE_REST_MICROS;
    for (int64_t left; beginsLocalKey(input_.peek(LOCAL_KEY_LONGEST)) &&
                       (left = deadline - connection_.nowMicros()) > 0;) {
      receiveInput(left);
    }
  }
  std::optional<LocalKey> key = matchLocalKey(input_.peek(LOCAL_KEY_LONGEST));
  if (!key || localKeyHandler_(key->code) == 0) return false;
  input_.drop(key->length);
  return true;
}

void RuntimeHost::waitForAnyKey() {
  flush();
  for (;;) {
    while (!input_.empty() && input_.front() == 0) input_.drop(1);  // a NUL is no key
    if (!input_.empty() && offeredCall_ && (input_.front() == 'C' || input_.front() == 'c')) {
      input_.drop(1);
      markKey();
      policy_.reset();
      if (callOffered()) break;
      continue;  // refused or failed: the caller still reads the screen
    }
    if (!input_.empty()) {
      consumeOneKey();
      break;
    }
    checkLimits();
    beforeWaitingForTheCaller();
    receiveInput(keyWaitMicros());
  }
  offeredCall_.reset();
}

std::string RuntimeHost::callOffer(const HostBoardFields& board) {
  offeredCall_.reset();
  if (!settings_.gateway) return "";
  offeredCall_ = callTarget(board);
  return offeredCall_ ? CALL_OFFER : "";
}

void RuntimeHost::rowNotice(const std::string& text) {
  send(std::string(ROW_24) + NOTICE_COLOUR + "\x1b[K" + text.substr(0, NOTICE_WIDTH));
  delay(2000);
  send(std::string(ROW_24) + "\x1b[K");
  flush();
}

bool RuntimeHost::callOffered() {
  const CallTarget target = *offeredCall_;
  const std::string whom = target.board + " at " + target.where();
  send(std::string(ROW_24) + NOTICE_COLOUR + "\x1b[K" +
       ("Calling " + whom + " ...").substr(0, NOTICE_WIDTH));
  flush();
  Dialed dialed = dialBoard(target, settings_.allowPrivate, CALL_CONNECT_MICROS,
                            StopSignals::descriptor(), connection_.descriptor());
  checkStop();
  if (dialed.callerGone) endHungUp("the caller hung up while " + whom + " was called");
  if (dialed.fd < 0) {
    log("call: " + whom + " (" + target.kind.name + ") not made: " + dialed.error);
    rowNotice("Cannot call " + target.board + ": " + dialed.error);
    return false;
  }
  log("call: " + whom + " (" + target.kind.name + ", " + dialed.address + ") connected");
  input_.clear();  // type-ahead was for the info screen, not for the board
  decoder_.reset();
  send("\x1b[0m\x1b[2J\x1b[H" + ("Connected to " + target.board + ". Ctrl-] hangs up.") + "\r\n");
  flush();
  BoardRelay relay(target.kind.telnet, settings_.utf8);
  CallLimits limits;
  limits.lastKeyMicros = lastKeyMicros_;
  limits.idleMicros = static_cast<int64_t>(settings_.idleSeconds) * 1'000'000;
  limits.timeUpAtMicros = settings_.timeUpAtMicros;
  CallTally tally;
  {
    SocketCallEnds ends(connection_, dialed.fd, [this](std::string_view cp437) {
      output_.append(cp437);
      return connection_.send(output_.take());
    });
    tally = relayCall(ends, relay, limits);
  }  // the board's socket is closed here, whatever ended the call
  lastKeyMicros_ = tally.lastKeyMicros;
  std::string protocolError = relay.takeError();
  if (!protocolError.empty()) log("call: " + whom + ": " + protocolError);
  std::string how = callEndText(tally.end);
  if (tally.end == CallEnd::Stopped && connection_.stopSignal() != 0) {
    how = std::string("stopped by ") + signalName(connection_.stopSignal());
  }
  log("call: " + whom + " ended: " + how + (tally.why.empty() ? "" : " (" + tally.why + ")") +
      "; " + std::to_string(tally.toBoard) + " bytes to the board, " +
      std::to_string(tally.fromBoard) + " from it");
  output_.append("\x1b[0m");
  switch (tally.end) {
    case CallEnd::Idle:
      endWithNotice(RunEnd::Idle, IDLE_NOTICE, "no key within the idle limit");
    case CallEnd::TimeUp:
      endWithNotice(RunEnd::TimeUp, TIME_UP_NOTICE, "the caller's time ran out");
    case CallEnd::CallerHungUp:
      endHungUp("the caller hung up during a call");
    case CallEnd::Stopped:
      checkStop();
      endHungUp("stopped during a call");
    case CallEnd::BoardHungUp:
    case CallEnd::CallerEnded:
    case CallEnd::BoardBroke:
      break;
  }
  policy_.reset();
  return true;
}

void RuntimeHost::consumeOneKey() {
  if (!settings_.utf8 && input_.front() >= 0x80) {
    takeCp437LineChar();  // a UTF-8 character is one key
    markKey();
    policy_.reset();
    return;
  }
  if (input_.front() == static_cast<uint8_t>(ESC)) {
    dropEscapeSequence();
    return;
  }
  uint8_t first = input_.pop();
  tookByte(first);
  if (settings_.utf8 && first >= 0xC0) {
    while (!input_.empty() && (input_.front() & 0xC0) == 0x80) input_.drop(1);
  }
  policy_.reset();
}

// A cursor or function key is one key: its whole sequence goes, its rest given a moment to come.
// ESC with one more byte, or a lone ESC, is the ESC key; the byte after it is a key of its own.
void RuntimeHost::dropEscapeSequence() {
  int64_t deadline = connection_.nowMicros() + SEQUENCE_REST_MICROS;
  EscapeSequence sequence = readEscapeSequence(input_.peek(input_.size()));
  for (int64_t left; sequence.kind == EscapeSequence::Kind::Incomplete &&
                     (left = deadline - connection_.nowMicros()) > 0;) {
    if (receiveInput(left)) sequence = readEscapeSequence(input_.peek(input_.size()));
  }
  size_t length = 1;
  if (sequence.kind == EscapeSequence::Kind::Complete &&
      sequence.type != EscapeSequence::Type::Pair) {
    length = sequence.length;
  } else if (sequence.kind == EscapeSequence::Kind::Incomplete) {
    length = input_.size();  // all of it is the sequence's begun part
  }
  input_.drop(length);
  markKey();
  policy_.reset();
}

void RuntimeHost::discardTypeAhead() {
  for (int i = 0; i < DISCARD_READS && receiveInput(0); ++i) {
  }
  input_.clear();
  decoder_.reset();
  policy_.reset();
}

}  // namespace razized
