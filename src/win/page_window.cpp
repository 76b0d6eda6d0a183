/*
 * Opens the page in a Microsoft Edge application window with a profile of its own, or in the
 * default browser when Edge is not found or cannot start. Edge is sought in the App Paths registry
 * entry, per user then per machine, then in the usual install folders. PageWindow holds the handle
 * of the one Edge process it tracks; open replaces it only once the earlier one has ended, and
 * close asks that process's visible windows to close.
 */
#include "win/page_window.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "win/text.h"

namespace kolvanto::win {

namespace {

constexpr const wchar_t* kAppPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

std::wstring registeredEdge(HKEY root) {
  wchar_t buffer[MAX_PATH * 2];
  // The size is in bytes, as RegGetValueW expects; any failure, a value longer than the buffer
  // included, yields an empty path.
  DWORD size = sizeof buffer;
  // RRF_RT_REG_SZ takes REG_EXPAND_SZ values too, expanded.
  if (RegGetValueW(root, kAppPath, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return {};
  std::wstring path(buffer);
  // Surrounding quotes are dropped so the path can be checked as a file.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  return path;
}

std::wstring knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* found = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found)) && found) path = found;
  CoTaskMemFree(found);
  return path;
}

bool isFile(const std::wstring& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ignored);
}

// One argument of a command line, quoted the way CommandLineToArgvW reads it back.
std::wstring argument(const std::wstring& value) {
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : value) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes stay literal unless a quote follows, where they double and one more escapes the
    // quote: the value a\"b is written as "a\\\"b".
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  // Trailing backslashes double, since the closing quote follows them.
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

BOOL CALLBACK closeWindowOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Hidden windows are skipped; returning TRUE keeps the enumeration going over every top-level
  // window.
  if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

std::wstring findEdge() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (std::wstring path = registeredEdge(root); isFile(path)) return path;
  }
  for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFilesX86, FOLDERID_ProgramFiles, FOLDERID_LocalAppData}) {
    std::wstring folder = knownFolder(id);
    if (folder.empty()) continue;
    std::wstring path = folder + L"\\Microsoft\\Edge\\Application\\msedge.exe";
    if (isFile(path)) return path;
  }
  return {};
}

PageWindow::PageWindow(std::wstring profileFolder) : profileFolder_(std::move(profileFolder)) {}

PageWindow::~PageWindow() {
  if (process_) CloseHandle(process_);
}

void PageWindow::open(const std::string& address) {
  std::wstring url = wide(address);
  if (std::wstring edge = findEdge(); !edge.empty()) {
    // A profile of its own keeps the window apart from the user's browsing, and makes this
    // process the one that lives as long as the window.
    std::wstring commandLine = argument(edge) + L" " + argument(L"--app=" + url) + L" " +
                               argument(L"--user-data-dir=" + profileFolder_) +
                               L" --no-first-run --no-default-browser-check --disable-background-mode"
                               L" --window-size=1280,800";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (CreateProcessW(edge.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started)) {
      CloseHandle(started.hThread);
      // An Edge that still shows the page keeps it: the new one only hands it a window.
      if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        CloseHandle(started.hProcess);
        return;
      }
      if (process_) CloseHandle(process_);
      process_ = started.hProcess;
      processId_ = started.dwProcessId;
      return;
    }
  }
  auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; this path is also taken when Edge is not
  // found or fails to start.
  if (result <= 32)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "no web browser could open the page");
}

void PageWindow::close() {
  // Only a tracked Edge that is still running is asked to close, and the call does not wait for it
  // to end.
  if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    EnumWindows(closeWindowOf, static_cast<LPARAM>(processId_));
  }
}

}  // namespace kolvanto::win
