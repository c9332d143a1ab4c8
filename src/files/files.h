// The file services: whole reads, an exclusive lock beside a data file, atomic replacement.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "files/descriptor.h"

namespace razized {

enum class ReadResult { Ok, Missing, Failed };

enum class BoundedRead {
  Done,      // the end was reached within the limit
  TooLarge,  // more than the limit came; out is cleared
  Failed,    // a read failed, errno says why; out is cleared
};

// Reads the open descriptor fd to its end, appending to out, and stops once more than maxBytes
// have come: the one read loop of every whole read (a list, a drop file, a file to import).
BoundedRead readUpTo(int fd, size_t maxBytes, std::string& out);

// Reads the whole file into out. Missing only when the path does not exist; any other
// failure (no permission, a directory, an I/O error) is Failed with error set.
ReadResult readWholeFile(const std::string& path, std::string& out, std::string& error);

// Reads a regular file of at most maxBytes into out, and never blocks: whatever else is at
// path (a FIFO, a device, a directory, a socket) and a larger file are Failed, unread, with
// error saying why. Missing only when the path does not exist.
ReadResult readRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                           std::string& error);

// Where the data file at path really is: path itself, unless path is a symbolic link; then the
// file the link leads to, through any chain of links, so that every path to one file shares
// its lock, its temporary files and its replacement. A link that leads nowhere is an error
// (false, error says why). A path that does not exist at all is itself.
bool resolveDataPath(const std::string& path, std::string& resolved, std::string& error);

// Waits while another process holds a lock: called between tries with the milliseconds to
// wait. It may end the wait by throwing (the caller hung up, the door was told to stop); the
// lock is then not taken and nothing is left open. An empty one sleeps between tries.
using LockWait = std::function<void(int milliseconds)>;

// An exclusive lock on a lock file beside a data file, held while the object lives.
// The kernel drops it if the process dies.
class FileLock {
 public:
  // Waits for the lock on lockPathFor(dataPath) as long as another process holds it, through
  // wait between tries; error says why it failed.
  FileLock(const std::string& dataPath, const LockWait& wait, std::string& error);
  // Gives up once another process has held it for timeoutMs.
  FileLock(const std::string& dataPath, int timeoutMs, std::string& error);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_.valid(); }

 private:
  void take(const std::string& dataPath, const LockWait* wait, int timeoutMs, std::string& error);
  Descriptor fd_;  // closing it releases the lock
};

// The lock file that guards dataPath.
std::string lockPathFor(const std::string& dataPath);

// The mode of a file of razized's own beside the list at listPath (the history and its WAL
// files, the log): these name callers, so they are read and written by their owner and read by
// their group (0640), and written by the group too when the list is, so that nodes sharing a
// list through its group share them. Without a list, 0640.
mode_t sharedFileModeFor(const std::string& listPath);

// Gives the file at path that mode, whatever the umask, and the list's group, and the list's
// owner too when this process runs as root (so that a command run as root does not lock the
// nodes out). A file that another user owns is left as it is (only its owner or root may change
// it), and so is anything but a regular file of one link; a link at path is not followed. The
// file is never opened, so that no lock this process holds on it is dropped. Without a list at
// listPath nothing changes. A group this user is not in is not given: the file keeps its own.
void shareLikeTheList(const std::string& path, const std::string& listPath);

// Steps of an atomic replacement, reported to its observer before each one runs.
enum class ReplaceStep { CreateTemp, Chown, Chmod, Write, Sync, Rename, SyncDirectory, Done };

// Watches a replacement step by step (the tests stop or fail one there, or slow it down).
class ReplaceObserver {
 public:
  virtual ~ReplaceObserver() = default;
  // Called before each step. A result other than 0 is an errno value: the step fails with it,
  // as if the system had refused the step.
  virtual int beforeStep(ReplaceStep step) = 0;
};

// What became of a replacement.
enum class Replaced {
  No,          // path is as it was; error says why
  Yes,         // path is the new file, flushed to disk with its directory
  NotFlushed,  // path is the new file, but its directory could not be flushed to disk (error
               // says why): a crash before the disk catches up may still bring the old file back
};

// Replaces path with content: a temporary file in the same directory, written, flushed to disk
// and renamed over path. At every moment path is the old file or the new one, whole.
// A new file gets mode 0644 (less the umask); an existing one keeps its mode and group, and
// its owner too when the process runs as root. A failure to keep them is a failed replacement
// (No). Once the rename has landed the new file stands: a failure to flush the directory after
// it is NotFlushed, never No. observer, when given, sees each step before it runs.
Replaced replaceFileAtomically(const std::string& path, const std::string& content,
                               std::string& error, ReplaceObserver* observer = nullptr);

// Removes the temporary files that replacements of path, and the setting up of its lock file,
// left behind when their process died.
// Call it only while holding the lock that guards path, so that no replacement is under way.
void removeStaleTemporaries(const std::string& path);

// The process's file mode creation mask, read without changing it.
mode_t processUmask();

// Joins a directory and a file name with '/', whether or not the directory ends in one.
std::string joinPath(const std::string& directory, const std::string& name);

// Sleeps this many milliseconds, through interruptions by signals.
void sleepMs(int ms);

}  // namespace razized
