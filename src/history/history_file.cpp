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
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  sharedFileModeFor(listPath));
  if (fd < 0 && errno != EEXIST) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  if (fd >= 0) ::close(fd);
  // A new one, and one that an earlier version made with the umask's mode, get the list's.
  shareLikeTheList(path, listPath);
  return true;
}

void shareTheWalFiles(const std::string& path, const std::string& listPath) {
  for (const char* suffix : {"-wal", "-shm"}) shareLikeTheList(path + suffix, listPath);
}

}  // namespace razized
