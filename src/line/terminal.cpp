// Raw mode with tcsetattr, restored by the destructor or, after a crash, by a signal handler.
#include "line/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

namespace razized {

namespace {

// For the crash handler: the terminal and the settings to put back.
int crashFd = -1;
termios crashSaved{};

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void onCrash(int signal) {
  if (crashFd >= 0) tcsetattr(crashFd, TCSANOW, &crashSaved);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void armCrashRestore(int fd, const termios& saved) {
  crashFd = fd;
  crashSaved = saved;
  for (int s : CRASH_SIGNALS) signal(s, onCrash);
}

void disarmCrashRestore() {
  crashFd = -1;
  for (int s : CRASH_SIGNALS) signal(s, SIG_DFL);
}

termios rawSettings(const termios& from, bool keepInterrupt) {
  termios raw = from;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (keepInterrupt) {
    raw.c_lflag |= ISIG;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  }
  return raw;
}

}  // namespace

RawMode::RawMode(int fd, bool keepInterrupt) : fd_(fd) {
  if (tcgetattr(fd, &saved_) != 0) return;
  termios raw = rawSettings(saved_, keepInterrupt);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  active_ = true;
  armCrashRestore(fd, saved_);
}

RawMode::~RawMode() {
  if (!active_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  disarmCrashRestore();
}

bool localeIsUtf8() {
  // Only the character set is wanted: the program itself keeps the "C" locale, so that no
  // character class or number format changes under it.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  std::string name(codeset != nullptr ? codeset : "");
  std::setlocale(LC_ALL, previous.c_str());
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name == "UTF-8" || name == "UTF8";
}

}  // namespace razized
