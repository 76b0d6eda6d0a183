/*
 * Gives new folders and database files owner-only permissions through POSIX calls.
 * createPrivateFolder makes each missing ancestor with mode 0700, and preparePrivateDatabase
 * creates the file as 0600. Both then use restrictToOwner to take group and other bits off paths
 * that already exist.
 */
#include "private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace kolvanto {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
[[noreturn]] void fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

bool restrictToOwner(const fs::path& file) {
  struct stat info {};
  // lstat looks at a link itself, not its target; a missing path counts as success because there
  // is nothing to tighten.
  if (::lstat(file.c_str(), &info) != 0) return errno == ENOENT;
  // chmod would follow a link to its target, so links are left alone. Example: mode 0755 has 055
  // in its 077 bits, so it becomes 0755 & 0700 = 0700.
  if (S_ISLNK(info.st_mode) || (info.st_mode & 077) == 0) return true;
  return ::chmod(file.c_str(), info.st_mode & 0700) == 0;
}

void createPrivateFolder(const fs::path& folder) {
  std::vector<fs::path> missing;
  // Collects paths upward until the first one that exists; the check below stops at the root,
  // whose parent_path is itself.
  for (fs::path at = folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // Outermost first.
  std::reverse(missing.begin(), missing.end());
  for (const fs::path& each : missing) {
    // EEXIST is tolerated so that a folder made meanwhile by another process does not fail the
    // call.
    if (::mkdir(each.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create", each);
  }
  if (!fs::is_directory(folder))
    throw fs::filesystem_error("cannot create", folder, std::make_error_code(std::errc::not_a_directory));
  restrictToOwner(folder);
}

void preparePrivateDatabase(const fs::path& file) {
  // Where the file cannot be made (a read-only folder), SQLite says why in its own words.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path companion = file;
    companion += suffix;
    restrictToOwner(companion);
  }
}

}  // namespace kolvanto
