// The I/O layer: a poll with a timeout, the caller's line read and written without touching the
// flags of descriptors the process shares with its parent, the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/descriptor.h"

namespace razized {

// Microseconds on CLOCK_MONOTONIC.
int64_t monotonicMicros();

// SIGPIPE would kill the process on a write to a closed socket; EPIPE is handled instead.
void ignoreSigpipe();

enum class WaitStatus {
  Ready,        // the descriptor has something to read (or has hung up: read to find out)
  Timeout,      // nothing within the time
  Interrupted,  // wakeFd became readable (a stop signal waits), or a signal arrived
  Failed,       // the descriptor is unusable
};

// Waits up to timeoutMicros (0: just looks; negative: no limit) for fd to become readable.
// wakeFd (-1: none), a signalfd, ends the wait the moment it is readable, also when it already
// was before the wait began.
WaitStatus waitReadable(int fd, int64_t timeoutMicros, int wakeFd = -1);

enum class ReadStatus { Data, Nothing, Closed };

// Reads what is there and appends it to out; on a socket it never blocks, on anything else it
// is called once waitReadable said Ready. Closed: end of file, a reset, EIO.
ReadStatus readAvailable(int fd, std::string& out);

enum class WriteStatus { Done, Gone, Stopped };

// One end of the caller's line. The descriptor was handed over by a BBS, a shell or the
// server, and its file description (O_NONBLOCK among its flags) is shared with whoever gave it:
// a flag set here would outlive a crash or a SIGKILL of this process. So none is ever set.
// A socket is used with MSG_DONTWAIT on each call. A terminal to write to is opened once more,
// non-blocking, as a description of this process's own. Anything else (a pipe, a terminal that
// cannot be opened again) is written only after poll says it can take bytes, at most PIPE_BUF
// at a time: a pipe then takes them without blocking; a terminal so written may hold the write
// until its reader makes room.
class LineEnd {
 public:
  LineEnd(int fd, bool writing);
  LineEnd(const LineEnd&) = delete;
  LineEnd& operator=(const LineEnd&) = delete;

  // The descriptor to poll.
  int fd() const { return own_ ? own_.get() : fd_; }
  // As readAvailable.
  ReadStatus read(std::string& out);
  // Writes all of bytes. Gone: EPIPE, ECONNRESET, EIO or a dead descriptor. Stopped: the line
  // took nothing until giveUpAtMicros (on monotonicMicros), or wakeFd became readable.
  WriteStatus write(std::string_view bytes, int64_t giveUpAtMicros, int wakeFd);

 private:
  enum class Mode { Socket, Own, PollFirst };
  WriteStatus waitWritable(int64_t giveUpAtMicros, int wakeFd);

  int fd_;
  Descriptor own_;  // a terminal opened once more for this process's own writes
  Mode mode_ = Mode::PollFirst;
};

// True when fd is a socket.
bool isSocket(int fd);

}  // namespace razized
