// Signals that end a run (hang-up, terminate, interrupt) as a flag the host looks at.
#pragma once

namespace razized {

// While it lives, SIGHUP, SIGTERM and SIGINT set a flag instead of killing the process, and
// they interrupt any wait; the old dispositions come back when it goes.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked the run to stop, or 0.
  static int received();
  // Forgets a signal received (for tests and for a new run).
  static void clear();
};

// The name of a stop signal for the log.
const char* signalName(int signal);

}  // namespace razized
