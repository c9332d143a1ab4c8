// File services: whole reads, a lock file beside a data file, atomic replacement.
#include "files/files.h"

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
#include <utility>

#include "files/descriptor.h"

namespace razized {

namespace {

// Runs one step of a replacement, unless its observer fails it; false with errno set when the
// step failed.
template <class Action>
bool attempt(ReplaceObserver* observer, ReplaceStep step, Action action) {
  if (int injected = observer != nullptr ? observer->beforeStep(step) : 0) {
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
bool giveOwnership(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
  bool sameOwner = owner == static_cast<uid_t>(-1) || owner == now.st_uid;
  if (sameOwner && old.st_gid == now.st_gid) return true;
  return ::fchown(fd, owner, old.st_gid) == 0;
}

}  // namespace

void sleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

namespace {

// Reads the open file fd to its end into out. More than maxBytes is Failed.
ReadResult readToEnd(int fd, const std::string& path, size_t maxBytes, std::string& out,
                     std::string& error) {
  switch (readUpTo(fd, maxBytes, out)) {
    case BoundedRead::Done:
      return ReadResult::Ok;
    case BoundedRead::TooLarge:
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return ReadResult::Failed;
    case BoundedRead::Failed:
      error = describe("cannot read", path);
      return ReadResult::Failed;
  }
  return ReadResult::Failed;
}

}  // namespace

BoundedRead readUpTo(int fd, size_t maxBytes, std::string& out) {
  size_t start = out.size();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return BoundedRead::Done;
    BoundedRead failed = n < 0 ? BoundedRead::Failed : BoundedRead::TooLarge;
    if (n > 0 && out.size() - start + static_cast<size_t>(n) <= maxBytes) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    int saved = errno;
    out.resize(start);
    errno = saved;
    return failed;
  }
}

ReadResult readWholeFile(const std::string& path, std::string& out, std::string& error) {
  out.clear();
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = describe("cannot open", path);
    return ReadResult::Failed;
  }
  return readToEnd(fd.get(), path, SIZE_MAX, out, error);
}

ReadResult readRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                           std::string& error) {
  out.clear();
  auto notRegular = [&] {
    error = path + " is not a regular file";
    return ReadResult::Failed;
  };
  // Looked at before it is opened: opening a FIFO or a device can block or act.
  struct stat st {};
  Descriptor fd;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return notRegular();
    if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return ReadResult::Failed;
    }
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  if (!fd) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = describe("cannot open", path);
    return ReadResult::Failed;
  }
  // What was opened is looked at again: the path may have changed in between.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return notRegular();
  out.reserve(static_cast<size_t>(st.st_size));
  return readToEnd(fd.get(), path, maxBytes, out, error);  // it may grow while it is read
}

void removeStaleTemporaries(const std::string& path) {
  std::string directory = directoryOf(path);
  auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A replacement's temporary file, and a lock file that was being set up: no other process
  // makes one while the lock file exists and is held.
  const std::string prefixes[] = {name + ".tmp", lockPathFor(name) + ".new"};
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string found = entry->d_name;
    for (const std::string& prefix : prefixes) {
      // mkostemp's suffix is six characters.
      if (found.size() == prefix.size() + 6 && found.compare(0, prefix.size(), prefix) == 0) {
        ::unlinkat(::dirfd(dir), found.c_str(), 0);
      }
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

namespace {

// The lock file's mode for a list of mode listMode: read and write for each class of users
// that may write the list, nothing for the others. flock needs only an open descriptor, so a
// user who could open the lock file at all, even to read it, could hold the lock for ever.
mode_t lockModeFor(mode_t listMode) {
  mode_t mode = 0;
  if (listMode & S_IWUSR) mode |= S_IRUSR | S_IWUSR;
  if (listMode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
  if (listMode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// What the lock file of the list at dataPath should be: the list's owner, group and writers.
// Without a list yet, a new list's mode and this process's owner and group.
struct LockAccess {
  bool haveList = false;
  struct stat list {};
  mode_t mode = 0;
};

LockAccess lockAccessFor(const std::string& dataPath) {
  LockAccess access;
  access.haveList = ::stat(dataPath.c_str(), &access.list) == 0;
  if (access.haveList) {
    access.mode = lockModeFor(access.list.st_mode);
  } else {
    access.mode = lockModeFor(0644 & ~processUmask());
  }
  return access;
}

bool giveLockAccess(int fd, const LockAccess& access) {
  if (access.haveList && !giveOwnership(fd, access.list)) return false;
  return ::fchmod(fd, access.mode) == 0;
}

// An existing lock file that does not match the list (one an older version made, or the list's
// mode changed since) is put right by its owner or by root; others leave it as it is.
void putLockRight(int fd, const LockAccess& access) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (st.st_uid != ::geteuid() && ::geteuid() != 0) return;
  bool rightGroup = !access.haveList || st.st_gid == access.list.st_gid;
  bool rightOwner = !access.haveList || ::geteuid() != 0 || st.st_uid == access.list.st_uid;
  if (rightGroup && rightOwner && (st.st_mode & 07777) == access.mode) return;
  giveLockAccess(fd, access);
}

constexpr int LOCK_OPEN_FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Creates the lock file at path with its final owner, group and mode: made as a temporary file
// and linked into place, so that no other process ever opens it half set up. -1 with errno
// EEXIST when another process made it first.
Descriptor createLockFile(const std::string& path, const LockAccess& access) {
  std::string temp = path + ".newXXXXXX";
  Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return fd;
  if (!giveLockAccess(fd.get(), access)) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return Descriptor();
  }
  int linked = ::link(temp.c_str(), path.c_str());
  int saved = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return fd;
  fd.reset();
  if (saved == EEXIST) {
    errno = EEXIST;
    return fd;
  }
  // A file system without hard links: create it in place and set it up at once.
  fd.reset(::open(path.c_str(), LOCK_OPEN_FLAGS | O_CREAT | O_EXCL, 0600));
  if (fd) giveLockAccess(fd.get(), access);
  return fd;
}

// Opens the lock file of the list at dataPath for reading and writing, creating it when it is
// missing and this process may write the list. A link at its name is not followed, and
// anything but a regular file there is refused.
Descriptor openLockFile(const std::string& dataPath, std::string& error) {
  std::string path = lockPathFor(dataPath);
  LockAccess access = lockAccessFor(dataPath);
  for (int attempt = 0; attempt < 3; ++attempt) {
    Descriptor fd(::open(path.c_str(), LOCK_OPEN_FLAGS));
    if (fd) {
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "lock file " + path + " is not a regular file";
        return Descriptor();
      }
      putLockRight(fd.get(), access);
      return fd;
    }
    if (errno != ENOENT) break;
    if (access.haveList && ::faccessat(AT_FDCWD, dataPath.c_str(), W_OK, AT_EACCESS) != 0) {
      error = describe("cannot create lock file", path) + " (this user may not write the list)";
      return Descriptor();
    }
    fd = createLockFile(path, access);
    if (fd) return fd;
    if (errno != EEXIST) {
      error = describe("cannot create lock file", path);
      return fd;
    }
  }
  error = describe("cannot open lock file", path);
  return Descriptor();
}

}  // namespace

FileLock::FileLock(const std::string& dataPath, const LockWait& wait, std::string& error) {
  take(dataPath, &wait, -1, error);
}

FileLock::FileLock(const std::string& dataPath, int timeoutMs, std::string& error) {
  take(dataPath, nullptr, timeoutMs, error);
}

void FileLock::take(const std::string& dataPath, const LockWait* wait, int timeoutMs,
                    std::string& error) {
  constexpr int TRY_EVERY_MS = 10;
  // Closed on every way out, a throwing wait included, unless the lock is taken.
  Descriptor lock = openLockFile(dataPath, error);
  if (!lock) return;
  for (int waited = 0;; waited += TRY_EVERY_MS) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      fd_ = std::move(lock);
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (wait == nullptr && waited >= timeoutMs) {
      error = "cannot lock " + lockPathFor(dataPath) + ": another process has held it for " +
              std::to_string(waited) + " ms";
      return;
    }
    if (wait != nullptr && *wait) {
      (*wait)(TRY_EVERY_MS);
    } else {
      sleepMs(TRY_EVERY_MS);
    }
  }
  error = describe("cannot lock", lockPathFor(dataPath));
}

mode_t sharedFileModeFor(const std::string& listPath) {
  struct stat list {};
  mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP;
  if (::stat(listPath.c_str(), &list) == 0 && (list.st_mode & S_IWGRP)) mode |= S_IWGRP;
  return mode;
}

void shareLikeTheList(const std::string& path, const std::string& listPath) {
  struct stat list {};
  if (::stat(listPath.c_str(), &list) != 0) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return;
  bool root = ::geteuid() == 0;
  if (st.st_uid != ::geteuid() && !root) return;
  uid_t owner = root ? list.st_uid : st.st_uid;
  // The group first: a change of owner or group may clear the mode's set-id bits.
  if (owner != st.st_uid || list.st_gid != st.st_gid) {
    ::fchownat(AT_FDCWD, path.c_str(), owner, list.st_gid, AT_SYMLINK_NOFOLLOW);
  }
  mode_t mode = sharedFileModeFor(listPath);
  if ((st.st_mode & 07777) != mode) ::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}

mode_t processUmask() {
  // The kernel says it in the process's status ("Umask:\t0022") since Linux 4.7.
  std::string status, error;
  if (readRegularFile("/proc/self/status", 64 * 1024, status, error) == ReadResult::Ok) {
    constexpr std::string_view KEY = "\nUmask:";
    size_t at = status.find(KEY);
    if (at != std::string::npos) {
      const char* digits = status.c_str() + at + KEY.size();
      char* end = nullptr;
      unsigned long mask = std::strtoul(digits, &end, 8);
      if (end != digits && mask <= 0777) return static_cast<mode_t>(mask);
    }
  }
  // Where it does not (no /proc), the one way there is: set it and put it back at once. No
  // thread of this program creates files while another may be here.
  mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

Replaced replaceFileAtomically(const std::string& path, const std::string& content,
                               std::string& error, ReplaceObserver* observer) {
  std::string temp = path + ".tmpXXXXXX";
  Descriptor fd;
  if (!attempt(observer, ReplaceStep::CreateTemp, [&] {
        fd.reset(::mkostemp(temp.data(), O_CLOEXEC));
        return fd.valid();
      })) {
    error = describe("cannot create temporary file beside", path);
    return Replaced::No;
  }
  auto fail = [&](const char* what) {
    error = describe(what, temp);
    fd.reset();
    ::unlink(temp.c_str());
    return Replaced::No;
  };
  struct stat old {};
  bool replacing = ::stat(path.c_str(), &old) == 0;
  // The new file gets the old one's group, and its owner too where the process may set it
  // (root): a list shared by the users of a group must stay theirs. The group goes first, as
  // a change of owner or group may clear the mode's set-id bits.
  if (!attempt(observer, ReplaceStep::Chown,
               [&] { return !replacing || giveOwnership(fd.get(), old); }))
    return fail("cannot give the owner and group of the list to");
  if (!attempt(observer, ReplaceStep::Chmod, [&] {
        if (replacing) return ::fchmod(fd.get(), old.st_mode & 07777) == 0;
        return ::fchmod(fd.get(), 0644 & ~processUmask()) == 0;
      }))
    return fail("cannot set the mode of");
  if (!attempt(observer, ReplaceStep::Write,
               [&] { return writeAll(fd.get(), content.data(), content.size()); }))
    return fail("cannot write");
  if (!attempt(observer, ReplaceStep::Sync, [&] { return ::fsync(fd.get()) == 0; }))
    return fail("cannot flush");
  if (!fd.close()) {
    error = describe("cannot close", temp);
    ::unlink(temp.c_str());
    return Replaced::No;
  }
  if (!attempt(observer, ReplaceStep::Rename,
               [&] { return ::rename(temp.c_str(), path.c_str()) == 0; })) {
    error = describe("cannot rename over", path);
    ::unlink(temp.c_str());
    return Replaced::No;
  }
  // Until the directory is on disk, a crash can still bring the old file back; but the new file
  // is in place, and every reader sees it from now on: the replacement stands.
  bool flushed = attempt(observer, ReplaceStep::SyncDirectory, [&] {
    Descriptor dir(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && ::fsync(dir.get()) == 0;
  });
  if (!flushed) error = describe("cannot flush the directory of", path);
  attempt(observer, ReplaceStep::Done, [] { return true; });
  return flushed ? Replaced::Yes : Replaced::NotFlushed;
}

}  // namespace razized
