/*
 * Windows file-system steps for the safety copies: folders and files are made, flushed and renamed
 * through Win32 calls, and every failure becomes a SafetyCopyError whose text joins the step, the
 * path and Windows' message for the error code.
 */
#include "copy_files.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "safety_copies.h"

namespace kolvanto {
namespace {

namespace fs = std::filesystem;

// The default code is read at each call, so it must be called straight after the failing Win32
// call, before anything else can change the last error.
std::string systemFailure(const std::string& what, const fs::path& path, DWORD code = GetLastError()) {
  return what + " " + path.string() + ": " + std::system_category().message(static_cast<int>(code));
}

}  // namespace

// The profile's access list already keeps other users out of what is made inside it.
void ensurePrivateCopyFolder(const fs::path& folder) {
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw SafetyCopyError(systemFailure("cannot create the folder", folder));
  }
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw SafetyCopyError(systemFailure("cannot read the folder", folder));
  // A reparse point (junction or symbolic link) is refused, as is a plain file of that name, so
  // the copies land in a real folder at that path.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw SafetyCopyError(folder.string() + " is not a folder");
  }
}

bool createPrivateFileOnce(const fs::path& file) {
  // CREATE_NEW makes existence the test: true only for the call that made the file, false when it
  // already exists, and any other failure throws.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  DWORD code = GetLastError();
  if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
    throw SafetyCopyError(systemFailure("cannot create", file, code));
  return false;
}

void syncFile(const fs::path& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw SafetyCopyError(systemFailure("cannot open", file));
  BOOL flushed = FlushFileBuffers(handle);
  // The error is kept before CloseHandle, which may overwrite it.
  DWORD code = GetLastError();
  CloseHandle(handle);
  if (!flushed) throw SafetyCopyError(systemFailure("cannot write", file, code));
}

// MOVEFILE_WRITE_THROUGH returns once the new name is on the disk.
void renameDurably(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
    throw SafetyCopyError(systemFailure("cannot name", to));
}

std::tm utcParts(std::time_t seconds) {
  std::tm parts{};
  gmtime_s(&parts, &seconds);
  return parts;
}

}  // namespace kolvanto
