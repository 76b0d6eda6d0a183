/*
 * Resolves the per-user data folder on Windows as the roaming application-data folder joined with
 * the application identifier, converted from UTF-8 to UTF-16.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "data_folder.h"

namespace kolvanto {

namespace {

struct TaskMemFree {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

std::wstring wideFromUtf8(std::string_view text) {
  // An empty text returns at once, since MultiByteToWideChar fails on a zero length and would
  // otherwise throw.
  if (text.empty()) return {};
  // This first pass only measures, and MB_ERR_INVALID_CHARS makes invalid UTF-8 fail here; the
  // second pass fills the buffer from an input already checked.
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) throw DataFolderError("the application identifier is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

std::filesystem::path dataFolderPath(std::string_view applicationId) {
  wchar_t* found = nullptr;
  // KF_FLAG_DONT_VERIFY: the folder is created on the first load, not here.
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &found);
  std::unique_ptr<wchar_t, TaskMemFree> owned(found);
  if (FAILED(result) || !found || !*found) {
    throw DataFolderError("cannot determine the data folder: Windows names no roaming application-data folder (" +
                          std::to_string(static_cast<unsigned long>(result)) + ")");
  }
  return std::filesystem::path(std::wstring(found)) / wideFromUtf8(applicationId);
}

}  // namespace kolvanto
