// Stop signals: a handler that only records the signal; the host turns it into the end of a run.
#include "runtime/signals.h"

#include <signal.h>

#include <csignal>

namespace razized {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

constexpr int STOP_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT};
struct sigaction previous[3];

void onStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in poll() returns at once with EINTR
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
}

int StopSignals::received() {
  return stopSignal;
}

void StopSignals::clear() {
  stopSignal = 0;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

}  // namespace razized
