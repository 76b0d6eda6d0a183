// Stands in for msedge.exe in the Windows tests (registered under App Paths in the test's Wine
// prefix): appends its command line, as UTF-8, to the file named by KOLVANTO_FAKE_EDGE_LOG,
// then stays until a file of that name plus ".close" appears, as Edge stays while its window
// is open.

#include <windows.h>

#include <string>

#include "win/text.h"

int wmain() {
  wchar_t log[MAX_PATH];
  if (!GetEnvironmentVariableW(L"KOLVANTO_FAKE_EDGE_LOG", log, MAX_PATH)) return 2;
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  std::string line = kolvanto::win::utf8(GetCommandLineW()) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  std::wstring closeSignal = std::wstring(log) + L".close";
  for (int waited = 0; waited < 1200; ++waited) {
    if (GetFileAttributesW(closeSignal.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    Sleep(100);
  }
  return 4;
}
