// The host interface: every service and variable the door takes from the program that runs it.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace razized {

// A local key handler: takes a 16-bit key code, returns 1 when it took the key, else 0.
using KeyHandler = int16_t (*)(int16_t code);

// The kind under which the door registers its local key handler.
inline constexpr int16_t HANDLER_LOCAL_KEY = 6;

// Input field flag: a plain field that starts empty.
inline constexpr int16_t FIELD_PLAIN = 0x80;

// Up to this long after the last key, a peekKey that finds nothing returns within a few tens of
// milliseconds, so the door can time what the caller types (on clockMillis) without a delay.
inline constexpr uint64_t KEY_TIMING_MS = 1500;

// The caller's flag bit that the door requires.
inline constexpr uint32_t CALLER_FLAG_DOOR = 0x2;

// The door's own control bytes: in a format of hostPrint (never in an argument) they are
// requests to the host, handed over through Host::control instead of being written.
inline constexpr char CONTROL_READ_SCREEN = 0x09;      // the caller reads the screen
inline constexpr char CONTROL_DROP_TYPE_AHEAD = 0x06;  // keys typed ahead are dropped

// A board's ten fields in file order, as the door's board record holds them.
using HostBoardFields = std::array<std::string, 10>;

// The boards around a deleted one, each its ten lines, or empty at either end of the list.
struct HostNeighbours {
  std::vector<std::string> before;
  std::vector<std::string> after;
};

// What the host knows of the current caller.
struct CallerRecord {
  std::string name;
  uint32_t flags = 0;
};

// Why a run of the door ended.
enum class RunEnd {
  Returned,        // doorMain returned: the caller left through the menu
  FlagMissing,     // the caller lacks the door's flag: nothing was shown
  ListUnreadable,  // the list file exists but cannot be read: see the log
  HungUp,          // the caller's connection is gone
  Idle,            // no key within the idle limit
  TimeUp,          // the caller's minutes ran out
};

// A change of the door's that landed in the list file.
enum class DoorChange {
  Added,    // a caller's new board, now the list's last
  Deleted,  // a board taken out of the list
};

// Whether the caller may delete a board (the sysop's rule for it), and if not, why.
enum class DeleteRight {
  Allowed,
  NotTheCallers,  // only the sysop or the caller who added it may
  SysopOnly,      // only the sysop may delete boards
};

// Thrown by a host service (or by hostEndRun) to end the run from wherever the door is.
// The door holds no resource across a host call, so unwinding loses nothing.
struct RunEnded : std::exception {
  explicit RunEnded(RunEnd why) : reason(why) {}
  // Why, in a few words ("the caller hung up").
  const char* what() const noexcept override;

  RunEnd reason;
};

// One host: the test host and the real runtime each implement it.
class Host {
 public:
  virtual ~Host() = default;

  // Sends bytes to the caller's terminal, in order. hostPrint has formatted them already;
  // every byte is text to the host, whatever its value.
  virtual void write(std::string_view bytes) = 0;
  // One of the door's control bytes (CONTROL_READ_SCREEN, CONTROL_DROP_TYPE_AHEAD), in its
  // place between the writes around it.
  virtual void control(char byte) = 0;
  // Waits this many milliseconds.
  virtual void delay(uint32_t milliseconds) = 0;
  // A host menu function; the door uses function 20 with "OFF /Q" and "ON /Q".
  virtual void menuFunction(int16_t function, const char* argument) = 0;
  // Lets the caller type one field at the cursor into buffer (room for maxLength + 1 bytes).
  // Afterwards buffer holds at most maxLength characters, NUL-terminated.
  virtual void inputField(char* buffer, int16_t maxLength, int16_t flags) = 0;
  // Registers a handler; kind HANDLER_LOCAL_KEY takes local key codes.
  virtual void installHandler(int16_t kind, KeyHandler handler) = 0;
  // Shows the named screen file to the caller.
  virtual void showFile(const char* name, const char* argument) = 0;
  // The next input byte, or 0 at once when none is waiting. Never blocks.
  virtual uint8_t peekKey() = 0;
  // Clears from the cursor to the end of its line.
  virtual void clearToEol() = 0;

  // Host variables.
  virtual const CallerRecord& callerRecord() const = 0;
  virtual const std::string& directory() const = 0;

  // One line for the sysop's log; never reaches the caller.
  virtual void log(std::string_view line) = 0;
  // A change that is in the list file now, for the list's history: the board's ten lines as
  // the file holds them, whole. The host adds who made it, on which node and when. It never
  // ends the run and never talks to the caller; a history that cannot take the change is the
  // host's to log, and the list stays as it is.
  // A deleted board comes with the lines of the boards just before and after it (empty at
  // either end of the list), for putting it back where it stood.
  virtual void recordListChange(DoorChange change, std::span<const std::string> lines,
                                const HostNeighbours& around) = 0;

  // Milliseconds on a clock that only goes forward, for what the door times itself.
  virtual uint64_t clockMillis() = 0;

  // The sysop's choices for callers; the defaults leave the door as it always was.
  // In the picker, letters and digits typed find a board by the start of its name.
  virtual bool findByTyping() { return false; }
  // The add form opens for this caller.
  virtual bool mayAdd() { return true; }
  // Whether this caller may delete this board (its fields as the door holds them).
  virtual DeleteRight mayDelete(const HostBoardFields& board) {
    (void)board;
    return DeleteRight::Allowed;
  }

  // What the checks of this board say, in a few words for the info screen ("answered 3 days
  // ago"); empty when the host shows no checks, or knows none of this board.
  virtual std::string checkLine(const HostBoardFields& board) {
    (void)board;
    return {};
  }
  // The words that offer the caller a call to this board from its info screen ("C: call this
  // board"); empty when the host calls no boards, or not this one. A host that offers a call
  // takes the key that calls it while the caller reads the screen (CONTROL_READ_SCREEN) and
  // holds the call there; the screen then goes on as after any key.
  virtual std::string callOffer(const HostBoardFields& board) {
    (void)board;
    return {};
  }
};

// Binds the host whose services the door calls; nullptr unbinds it.
void bindHost(Host* host);
// Whether a host is bound.
bool hostBound();

// Binds a host for as long as it lives, and unbinds it on every way out.
class HostBinding {
 public:
  explicit HostBinding(Host& host) { bindHost(&host); }
  ~HostBinding() { bindHost(nullptr); }
  HostBinding(const HostBinding&) = delete;
  HostBinding& operator=(const HostBinding&) = delete;
};
// The bound host. Calling a service with no host bound is a programming error.
Host& boundHost();

// hostPrint's formatting: "%s" takes the next argument; everything else, a "%" included,
// is copied as it stands. An argument is text, never read as a format. A "%s" with no
// argument left prints as "%s". The format's own control bytes go to host.control; the text
// between them goes to host.write, an argument's bytes always as text.
void printFormatted(Host& host, const char* format, std::initializer_list<const char*> arguments);

template <class... Args>
requires(std::is_convertible_v<const Args&, const char*>&&...) void hostPrint(
    const char* format, const Args&... arguments) {
  printFormatted(boundHost(), format, {static_cast<const char*>(arguments)...});
}

void hostDelay(uint32_t milliseconds);
void hostMenuFunction(int16_t function, const char* argument);
void hostInputField(char* buffer, int16_t maxLength, int16_t flags);
void hostInstallHandler(int16_t kind, KeyHandler handler);
void hostShowFile(const char* name, const char* argument);
uint8_t hostPeekKey();
void hostClearToEol();
void hostLog(std::string_view line);
void hostRecordListChange(DoorChange change, std::span<const std::string> lines,
                          const HostNeighbours& around = {});
std::string hostCheckLine(const HostBoardFields& board);
uint64_t hostClockMillis();
bool hostFindByTyping();
bool hostMayAdd();
DeleteRight hostMayDelete(const HostBoardFields& board);
std::string hostCallOffer(const HostBoardFields& board);
// Ends the run at once; the host regains control with result 0.
[[noreturn]] void hostEndRun(RunEnd reason);

// Host variables.
const CallerRecord& callerRecord();
const std::string& hostDirectory();

}  // namespace razized
