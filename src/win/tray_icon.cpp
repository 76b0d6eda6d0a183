/*
 * Shows the program's icon in the notification area through a hidden window whose procedure turns
 * shell and registered messages into the owner's onOpen and onQuit callbacks. The constructor
 * creates the window with this object as its creation data, then adds the icon. The destructor
 * removes the icon before destroying the window. The window's class name lets findRunning locate a
 * running instance.
 */
#include "win/tray_icon.h"

#include <shellapi.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace kolvanto::win {

namespace {

constexpr const wchar_t* kClassName = L"mg.kolvanto.Kolvanto.Tray";
// The callback message for mouse events on the icon, set in add().
constexpr UINT kCallback = WM_APP + 1;
constexpr UINT kOpen = 1;
constexpr UINT kQuit = 2;

}  // namespace

UINT TrayIcon::showAgainMessage() {
  // Registered once per process; every process that registers the same string gets the same
  // number, so both starts agree on it.
  static const UINT message = RegisterWindowMessageW(L"mg.kolvanto.Kolvanto.ShowAgain");
  return message;
}

HWND TrayIcon::findRunning() { return FindWindowW(kClassName, nullptr); }

TrayIcon::TrayIcon(HINSTANCE instance, std::function<void()> onOpen, std::function<void()> onQuit)
    : onOpen_(std::move(onOpen)), onQuit_(std::move(onQuit)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  // this becomes lpCreateParams, which procedure stores at WM_NCCREATE.
  window_ = CreateWindowExW(0, kClassName, L"Kolvanto", 0, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  if (!window_) {
    DWORD error = GetLastError();
    throw std::runtime_error("cannot create the program's window" +
                             (error ? ": " + std::system_category().message(static_cast<int>(error)) : std::string()));
  }
  add();
}

TrayIcon::~TrayIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  // The shell identifies an icon by window and uID, so this must match the 1 used in add().
  data.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &data);
  DestroyWindow(window_);
}

void TrayIcon::add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = 1;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kCallback;
  // Icon resource 1 of the executable, loaded at the small-icon size.
  data.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  lstrcpynW(data.szTip, L"Kolvanto", ARRAYSIZE(data.szTip));
  // Without a notification area (a session without Explorer) the program still runs.
  Shell_NotifyIconW(NIM_ADD, &data);
}

void TrayIcon::showMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kOpen, L"Ouvrir Kolvanto");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kQuit, L"Quitter");
  POINT at;
  GetCursorPos(&at);
  SetForegroundWindow(window_);  // so the menu closes when the user clicks elsewhere
  // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, instead of posting
  // WM_COMMAND.
  UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
  DestroyMenu(menu);
  if (chosen == kOpen) onOpen_();
  if (chosen == kQuit) onQuit_();
}

LRESULT CALLBACK TrayIcon::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  // Messages that arrive before WM_NCCREATE find null here and only reach DefWindowProcW.
  auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  if (self && message == kCallback) {
    // A right-click or the keyboard's menu request shows the menu; a double-click calls onOpen_
    // directly.
    if (LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_CONTEXTMENU) self->showMenu();
    if (LOWORD(lParam) == WM_LBUTTONDBLCLK) self->onOpen_();
    return 0;
  }
  // Sent by a second start that found this window.
  if (self && message == showAgainMessage()) {
    self->onOpen_();
    return 0;
  }
  // Explorer restarted: the icon must be added again.
  if (self && message == taskbarCreated) {
    self->add();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kolvanto::win
