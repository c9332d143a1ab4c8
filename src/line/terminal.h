// The local terminal: raw mode, put back on every way out, and whether the locale is UTF-8.
#pragma once

#include <termios.h>

namespace razized {

// Raw mode on a terminal while the object lives. Also restores the terminal if the process
// dies of a crash signal (SIGSEGV, SIGABRT and the like) before the object goes.
class RawMode {
 public:
  // keepInterrupt: Ctrl-C still raises SIGINT (a sysop at the local console can quit);
  // otherwise every byte, Ctrl-C included, is input.
  RawMode(int fd, bool keepInterrupt);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// Does the user's locale (setlocale(LC_ALL, "")) have UTF-8 as its character set? The
// program's own locale is left as it was.
bool localeIsUtf8();

}  // namespace razized
