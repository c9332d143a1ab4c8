// Stop signals: blocked, read from a signalfd, remembered; the host turns them into the end of a
// run.
#include "line/signals.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace razized {

namespace {

int signalFd = -1;
int stopSignal = 0;
sigset_t previousMask;

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  if (signalFd >= 0) return;  // another one lives and keeps the signals
  sigset_t set = stopSet();
  // The program has one thread, so the thread's mask is the process's.
  if (sigprocmask(SIG_BLOCK, &set, &previousMask) != 0) return;
  signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd < 0) {
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    return;
  }
  owner_ = true;
}

StopSignals::~StopSignals() {
  if (!owner_) return;
  take();
  close(signalFd);
  signalFd = -1;
  // The run is over: a hang-up that comes now (the kernel sends one more as the terminal's
  // session ends) has nothing left to stop, and must not kill the process on its way out
  // with another exit code than the run's.
  signal(SIGHUP, SIG_IGN);
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

void hangUpWhenTheParentGoes() {
  pid_t parent = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGHUP) != 0) return;
  // The parent may have ended before the request was made.
  if (getppid() != parent) raise(SIGHUP);
}

int StopSignals::descriptor() {
  return signalFd;
}

int StopSignals::take() {
  if (signalFd < 0) return stopSignal;
  signalfd_siginfo info;
  for (;;) {
    ssize_t n = read(signalFd, &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) {
      if (stopSignal == 0) stopSignal = static_cast<int>(info.ssi_signo);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return stopSignal;  // EAGAIN: nothing more waits
  }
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
