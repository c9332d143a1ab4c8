// The history file's place and its creation with the list's group.
#include "history/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "boards/list_file.h"
#include "files/files.h"

namespace razized {

bool historyPathFor(const std::string& dataDir, std::string& path, std::string& error) {
  std::string list;
  if (!resolveDataPath(joinPath(dataDir, LIST_FILE_NAME), list, error)) return false;
  auto slash = list.rfind('/');
  std::string directory = slash == std::string::npos ? "." : list.substr(0, slash + 1);
  path = joinPath(directory, HISTORY_FILE_NAME);
  return true;
}

bool createHistoryFile(const std::string& path, const std::string& listPath, std::string& error) {
  struct stat list {};
  bool haveList = ::stat(listPath.c_str(), &list) == 0;
  mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP;
  if (haveList && (list.st_mode & S_IWGRP)) mode |= S_IWGRP;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  if (haveList) {
    uid_t owner = ::geteuid() == 0 ? list.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd, owner, list.st_gid) != 0) {
      // A process outside the list's group keeps its own: the history is then this user's,
      // and the list is not affected either way.
    }
  }
  ::close(fd);
  return true;
}

}  // namespace razized
