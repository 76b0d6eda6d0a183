#pragma once

#include <windows.h>

#include <functional>

namespace kolvanto::win {

/**
 * The icon of kolvanto.exe in the notification area, with a menu: "Ouvrir Kolvanto" and
 * "Quitter". Its hidden window also hears a second start of the program (showAgainMessage).
 */
class TrayIcon {
 public:
  /** Registered message that a second kolvanto.exe sends to the running one. */
  static UINT showAgainMessage();
  /** The hidden window of a running kolvanto.exe of this user, or nullptr. */
  static HWND findRunning();

  TrayIcon(HINSTANCE instance, std::function<void()> onOpen, std::function<void()> onQuit);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void add();
  void showMenu();

  HWND window_ = nullptr;
  std::function<void()> onOpen_;
  std::function<void()> onQuit_;
};

}  // namespace kolvanto::win
