/*
 * POSIX file helpers for safety copies: a copy folder readable only by its owner, a file created
 * only if its name is still free, and fsync of a file or of a folder after a rename so the new
 * name survives a crash. utcParts splits a time into UTC calendar fields.
 */
#include "copy_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "safety_copies.h"

namespace kolvanto {
namespace {

std::string systemFailure(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

void syncPath(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw SafetyCopyError(systemFailure("cannot open", path));
  int synced = ::fsync(fd);
  // errno is saved across close so the message reports fsync's failure, not close's.
  int error = errno;
  ::close(fd);
  errno = error;
  if (synced != 0) throw SafetyCopyError(systemFailure("cannot write", path));
}

}  // namespace

void ensurePrivateCopyFolder(const std::filesystem::path& folder) {
  // An existing folder is accepted here; its kind and mode are checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw SafetyCopyError(systemFailure("cannot create the folder", folder));
  }
  struct stat status {};
  // lstat does not follow links, so a link to a folder is refused as not a folder.
  if (::lstat(folder.c_str(), &status) != 0) throw SafetyCopyError(systemFailure("cannot read the folder", folder));
  if (!S_ISDIR(status.st_mode)) throw SafetyCopyError(folder.string() + " is not a folder");
  // chmod only when the mode differs, e.g. 0755 becomes 0700.
  if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    throw SafetyCopyError(systemFailure("cannot restrict the folder", folder));
  }
}

bool createPrivateFileOnce(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // false means the name already exists, so the caller picks another name or skips.
  if (errno != EEXIST) throw SafetyCopyError(systemFailure("cannot create", file));
  return false;
}

void syncFile(const std::filesystem::path& file) { syncPath(file, O_RDONLY); }

void renameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw SafetyCopyError(systemFailure("cannot name", to));
  // The parent folder is synced because the rename changes the folder's entries, not the file.
  syncPath(to.parent_path(), O_RDONLY | O_DIRECTORY);
}

std::tm utcParts(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

}  // namespace kolvanto
