// Runs the real razized binary for end-to-end tests: in a pty or on a loopback telnet socket.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"
#include "telnet_client.h"
#include "temp_dir.h"
#include "vt_screen.h"

namespace razized {

// The razized binary this build made.
std::string razizedBinary();

// The environment a test runs the program's commands in: times in UTC, text in UTF-8, and no
// settings file (whatever this machine has installed).
inline const std::vector<std::string> COMMAND_ENV = {"TZ=UTC", "LC_ALL=C.UTF-8", "RAZIZED_CONFIG="};
// How long a command may take before the test calls it hung (stretched by testMs).
constexpr int PROGRAM_MS = 60'000;

// The one way a test runs "razized ARGS" to its end: standard input from /dev/null, its exit
// code and output. env: the whole environment (empty: the test's own).
ProgramRun runRazized(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

// How the caller's terminal decodes what the door sends.
enum class TerminalCharset { Cp437, Utf8 };

// Where the door's terminal is.
struct StartOptions {
  std::vector<std::string> args;  // after the program name
  // Extra environment, NAME=value; the child starts from a small fixed environment
  // (PATH, HOME, TERM=xterm, LC_ALL=C unless given here).
  std::vector<std::string> env;
  TerminalCharset charset = TerminalCharset::Cp437;
  // onSocket only: pass "--socket 3" (false: the door learns of FD 3 some other way, a drop file).
  bool socketArgument = true;
  std::string workDir;  // empty: the test's current directory
  // The child's own environment as it is (set up in the child: systemd's LISTEN_ variables,
  // say) instead of the small fixed one; env is then not used.
  bool inheritEnvironment = false;
  // onSocket and onPassthru: the door's standard error goes to this file (empty: the test's
  // own).
  std::string stderrFile;
};

// In a child the test forked (its descriptors set up): runs razized with options.args, the
// small fixed environment and options.workDir; never returns. Every way the tests start the real
// program ends here.
[[noreturn]] void execRazized(const StartOptions& options);

// One running door process and the terminal it draws on (80 columns, 25 rows).
class DoorProcess {
 public:
  // The door's standard input and output are a pty (for --local and --stdio).
  static std::unique_ptr<DoorProcess> inPty(const StartOptions& options);
  // The door gets "--socket 3", FD 3 being the server end of a loopback TCP connection;
  // the test side talks through a TelnetClient.
  static std::unique_ptr<DoorProcess> onSocket(const StartOptions& options);
  // As ENiGMA's socket mode has it: the test listens on a loopback port, the door gets
  // "--connect 127.0.0.1:PORT" first (or the port in place of an argument "{srvPort}") and
  // dials it, and the visit runs on that connection, raw bytes both ways; the door's standard
  // input, output and error are a pty nobody types on.
  static std::unique_ptr<DoorProcess> dialingBack(const StartOptions& options);
  // As Synchronet gives a socket door its line: FD 3 is a loopback socket to the BBS, which
  // does the caller's telnet on its side and passes plain bytes (0xFF is one byte); the door's
  // standard input and output are /dev/null. No argument is added: the test's drop file or
  // --socket 3 names the socket. The test side reads and writes the bytes as they are.
  static std::unique_ptr<DoorProcess> onPassthru(const StartOptions& options);
  // Any other program (for instance one that does not use the door), in a pty.
  static std::unique_ptr<DoorProcess> program(const std::string& path, const StartOptions& options);

  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  const VtScreen& screen() const { return screen_; }
  // Everything the door sent (telnet commands taken out), as bytes.
  const std::string& output() const { return output_; }
  TelnetClient* telnet() { return telnet_.get(); }
  // dialingBack only: whether the door connected, whether it has closed the connection, and
  // what it wrote on its pty.
  bool dialed() const { return dialed_ >= 0; }
  bool doorClosedTheConnection() const { return dialedEnded_; }
  const std::string& ptyOutput() const { return ptyOutput_; }

  // onPassthru only: the moment the test closed the socket (hangUp), on CLOCK_MONOTONIC in
  // microseconds, and the moment waitExit saw the process gone; 0 before.
  int64_t hungUpAtMicros() const { return hungUpAt_; }
  int64_t exitSeenAtMicros() const { return exitSeenAt_; }

  // Keys as the caller's terminal sends them (telnet: 0xFF doubled).
  void send(std::string_view bytes);
  // Socket only: bytes on the wire exactly as given.
  void sendRaw(std::string_view bytes);

  // Reads the door's output until the condition holds or timeoutMs passes.
  bool waitFor(const std::function<bool(const VtScreen&)>& condition, int timeoutMs = 5000);
  // The screen shows this text (UTF-8) somewhere.
  bool waitForText(std::string_view text, int timeoutMs = 5000);
  // Reads output for this long.
  void pump(int milliseconds);
  // Reads output until the terminal is gone (the program has ended and all it wrote is read);
  // false when timeoutMs passes first.
  bool readToEnd(int timeoutMs);

  // The caller goes away: the pty master or the socket is closed (dialingBack: the connection).
  void hangUp();
  // Waits for the process to end: its exit code, 128 + signal when killed, nullopt on timeout.
  std::optional<int> waitExit(int timeoutMs);
  bool running();
  // Pty only: the terminal's line discipline now, seen from the master side.
  std::optional<termios> terminalSettings() const;

 private:
  DoorProcess(TerminalCharset charset);
  // Reads once, waiting up to timeoutMs; false when the terminal is gone.
  bool readOnce(int timeoutMs);
  bool readDialed(int timeoutMs);
  void feed(std::string_view bytes);

  pid_t pid_ = -1;
  int master_ = -1;       // pty master, or -1 on a socket
  bool dialing_ = false;  // dialingBack: the screen is fed from the connection, not the pty
  int dialed_ = -1;       // the connection the door made, -1 before it did and after hangUp
  bool dialedEnded_ = false;
  bool ptyEnded_ = false;
  std::string ptyOutput_;
  std::unique_ptr<TelnetClient> telnet_;
  TerminalCharset charset_;
  VtScreen screen_{25, 80};
  std::string output_;
  std::optional<int> exit_;
  int64_t hungUpAt_ = 0;
  int64_t exitSeenAt_ = 0;
};

}  // namespace razized
