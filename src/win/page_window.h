#pragma once

#include <windows.h>

#include <string>

namespace kolvanto::win {

/**
 * Where kolvanto.exe shows the page it serves on 127.0.0.1: a Microsoft Edge application
 * window with a profile of its own, else the default browser. An embedded web view (the
 * Window of src/platform.h) would take the place of this class.
 */
class PageWindow {
 public:
  /** Edge's profile goes to profileFolder (created by Edge). */
  explicit PageWindow(std::wstring profileFolder);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  /** Opens the address. Throws std::system_error when neither Edge nor a browser starts. */
  void open(const std::string& address);
  /** The Edge process to wait for, or nullptr when the page went to another browser. */
  HANDLE process() const { return process_; }
  /** Asks Edge's windows to close; the process ends once they have. */
  void close();

 private:
  std::wstring profileFolder_;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
};

/** msedge.exe as Windows registers it (App Paths), else where its installers put it; empty if absent. */
std::wstring findEdge();

}  // namespace kolvanto::win
