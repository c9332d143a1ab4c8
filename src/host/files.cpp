// File services for the list file: whole reads, a lock file, atomic replacement.
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace razized {

namespace {

ReplaceStepHook stepHook = nullptr;

// Runs one step of a replacement, unless the test hook fails it; false with errno set when
// the step failed.
template <class Action>
bool attempt(ReplaceStep step, Action action) {
  if (int injected = stepHook != nullptr ? stepHook(step) : 0) {
    errno = injected;
    return false;
  }
  return action();
}

std::string describe(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Gives the file open at fd the group of old, and its owner too when running as root.
bool keepOwnership(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
  bool sameOwner = owner == static_cast<uid_t>(-1) || owner == now.st_uid;
  if (sameOwner && old.st_gid == now.st_gid) return true;
  return ::fchown(fd, owner, old.st_gid) == 0;
}

void sleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void setReplaceStepHook(ReplaceStepHook hook) {
  stepHook = hook;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

ReadResult readWholeFile(const std::string& path, std::string& out, std::string& error) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = describe("cannot open", path);
    return ReadResult::Failed;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = describe("cannot read", path);
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

ReadResult readRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                           std::string& error) {
  out.clear();
  auto refuse = [&](const std::string& why) {
    error = path + " " + why;
    out.clear();
    return ReadResult::Failed;
  };
  auto tooLarge = [&] { return refuse("is larger than " + std::to_string(maxBytes) + " bytes"); };
  // Looked at before it is opened: opening a FIFO or a device can block or act.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = describe("cannot open", path);
    return ReadResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
  if (static_cast<uintmax_t>(st.st_size) > maxBytes) return tooLarge();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = describe("cannot open", path);
    return ReadResult::Failed;
  }
  // What was opened is looked at again: the path may have changed in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("is not a regular file");
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = describe("cannot read", path);
      ::close(fd);
      out.clear();
      return ReadResult::Failed;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {  // it grew while it was read
      ::close(fd);
      return tooLarge();
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

void removeStaleTemporaries(const std::string& path) {
  std::string directory = directoryOf(path);
  auto slash = path.rfind('/');
  std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // mkostemp's suffix is six characters.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

bool resolveDataPath(const std::string& path, std::string& resolved, std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    resolved = path;
    return true;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = describe("cannot follow the symbolic link", path);
    return false;
  }
  resolved = real;
  std::free(real);
  return true;
}

std::string lockPathFor(const std::string& dataPath) {
  return dataPath + ".LCK";
}

FileLock::FileLock(const std::string& dataPath, int timeoutMs, std::string& error) {
  std::string path = lockPathFor(dataPath);
  // A link at the lock file's name is not followed: the door creates no file where it points.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = describe("cannot open lock file", path);
    return;
  }
  for (int waited = 0;; waited += 10) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= timeoutMs) {
      errno = ETIMEDOUT;
      break;
    }
    sleepMs(10);
  }
  error = describe("cannot lock", path);
  ::close(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

bool replaceFileAtomically(const std::string& path, const std::string& content,
                           std::string& error) {
  std::string temp = path + ".tmpXXXXXX";
  int fd = -1;
  if (!attempt(ReplaceStep::CreateTemp, [&] {
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        return fd >= 0;
      })) {
    error = describe("cannot create temporary file beside", path);
    return false;
  }
  auto fail = [&](const char* what) {
    error = describe(what, temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  struct stat old {};
  bool replacing = ::stat(path.c_str(), &old) == 0;
  // The new file gets the old one's group, and its owner too where the process may set it
  // (root): a list shared by the users of a group must stay theirs. The group goes first, as
  // a change of owner or group may clear the mode's set-id bits.
  if (!attempt(ReplaceStep::Chown, [&] { return !replacing || keepOwnership(fd, old); }))
    return fail("cannot give the owner and group of the list to");
  if (!attempt(ReplaceStep::Chmod, [&] {
        if (replacing) return ::fchmod(fd, old.st_mode & 07777) == 0;
        mode_t mask = ::umask(0);
        ::umask(mask);
        return ::fchmod(fd, 0644 & ~mask) == 0;
      }))
    return fail("cannot set the mode of");
  if (!attempt(ReplaceStep::Write, [&] { return writeAll(fd, content.data(), content.size()); }))
    return fail("cannot write");
  if (!attempt(ReplaceStep::Sync, [&] { return ::fsync(fd) == 0; })) return fail("cannot flush");
  if (::close(fd) != 0) {
    error = describe("cannot close", temp);
    ::unlink(temp.c_str());
    return false;
  }
  if (!attempt(ReplaceStep::Rename, [&] { return ::rename(temp.c_str(), path.c_str()) == 0; })) {
    error = describe("cannot rename over", path);
    ::unlink(temp.c_str());
    return false;
  }
  // Until the directory is on disk, a crash can still bring the old file back: a failure here
  // is a failed write, though the new file is in place.
  if (!attempt(ReplaceStep::SyncDirectory, [&] {
        int dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return false;
        bool synced = ::fsync(dir) == 0;
        ::close(dir);
        return synced;
      })) {
    error = describe("cannot flush the directory of", path);
    return false;
  }
  attempt(ReplaceStep::Done, [] { return true; });
  return true;
}

}  // namespace razized
