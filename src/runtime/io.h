// The I/O layer: a poll with a timeout, a write that finishes or says why not, the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace razized {

// Microseconds on CLOCK_MONOTONIC.
int64_t monotonicMicros();

// SIGPIPE would kill the process on a write to a closed socket; EPIPE is handled instead.
void ignoreSigpipe();

enum class WaitStatus {
  Ready,        // the descriptor has something to read (or has hung up: read to find out)
  Timeout,      // nothing within the time
  Interrupted,  // a signal arrived
  Failed,       // the descriptor is unusable
};

// Waits up to timeoutMicros (0: just looks) for fd to become readable.
WaitStatus waitReadable(int fd, int64_t timeoutMicros);

enum class ReadStatus { Data, Nothing, Closed };

// Reads what is there, without blocking once waitReadable said Ready. Appends to out.
ReadStatus readAvailable(int fd, std::string& out);

enum class WriteStatus { Done, Gone, Stopped };

// Writes all of bytes, through partial writes and EAGAIN (waiting for POLLOUT in short slices).
// Gone: EPIPE, ECONNRESET, EIO or a dead descriptor. Stopped: shouldStop() said so while
// the peer was not taking bytes.
WriteStatus writeAll(int fd, std::string_view bytes, const std::function<bool()>& shouldStop);

// Sets or clears O_NONBLOCK; returns the flags the descriptor had, or -1.
int setNonBlocking(int fd, bool on);
// Puts back flags returned by setNonBlocking.
void restoreFlags(int fd, int flags);

// True when fd is a socket.
bool isSocket(int fd);

}  // namespace razized
