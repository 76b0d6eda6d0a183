#include "win/launch_failure.h"

#include <windows.h>
#include <commctrl.h>

#include <iostream>

#include "win/text.h"

namespace kolvanto::win {

namespace {

using TaskDialogFunction = HRESULT(WINAPI*)(HWND, HINSTANCE, PCWSTR, PCWSTR, PCWSTR, TASKDIALOG_COMMON_BUTTON_FLAGS,
                                            PCWSTR, int*);

void showDialog(const std::wstring& details) {
  const wchar_t* title = L"Kolvanto";
  const wchar_t* heading = L"Kolvanto n’a pas pu démarrer.";
  // TaskDialog exists only in version 6 of the common controls, which the manifest asks for;
  // looked up at run time so that the program still starts where it is missing.
  if (HMODULE controls = LoadLibraryW(L"comctl32.dll")) {
    auto taskDialog =
        reinterpret_cast<TaskDialogFunction>(reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialog")));
    if (taskDialog && SUCCEEDED(taskDialog(nullptr, nullptr, title, heading, details.c_str(), TDCBF_CLOSE_BUTTON,
                                           TD_ERROR_ICON, nullptr)))
      return;
  }
  std::wstring text = std::wstring(heading) + L"\n\n" + details;
  MessageBoxW(nullptr, text.c_str(), title, MB_OK | MB_ICONERROR);
}

}  // namespace

int reportLaunchFailure(const std::string& description) {
  std::cerr << "erreur de lancement Kolvanto: " << description << std::endl;
  showDialog(wide(description));
  return kLaunchFailureStatus;
}

}  // namespace kolvanto::win
