// Signals that end a run (hang-up, terminate, interrupt), taken through a signalfd that every
// wait on the line watches, so that none can slip in between a look and a wait.
#pragma once

namespace razized {

// While it lives, SIGHUP, SIGTERM and SIGINT are blocked and wait on a signalfd instead of
// killing the process: every wait of the line watches it, so a stop signal ends a wait at once,
// whenever it came. When it goes, a signal not yet taken is taken first (it cannot kill the
// process as the old mask comes back), and the old mask returns. One lives at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the signals could not be set up (no descriptor to spare).
  bool active() const { return owner_; }

  // Readable while a stop signal waits to be taken; -1 when no StopSignals lives.
  static int descriptor();
  // Takes the stop signals waiting on the descriptor. Returns the first that asked the run to
  // stop, or 0.
  static int take();
  // The first stop signal taken so far, or 0. No system call: for the busy paths.
  static int received();
  // Forgets a signal received (for tests and for a new run).
  static void clear();

 private:
  bool owner_ = false;
};

// Asks the kernel for SIGHUP when the process that started this one ends: a door on a terminal
// that its BBS's process holds is then told of the hang-up even when the terminal's own signal
// never reaches it (the door in a process group of its own). A parent that is gone already is
// a hang-up at once. Call it while a StopSignals lives, so that the signal ends the run.
void hangUpWhenTheParentGoes();

// The name of a stop signal for the log.
const char* signalName(int signal);

}  // namespace razized
