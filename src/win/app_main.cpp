// kolvanto.exe: the desktop program for Windows. Serves the page and its bridge on 127.0.0.1
// only, shows it in a Microsoft Edge application window (else the default browser), and ends
// when that window closes, when "Quitter" is chosen from its notification-area icon, or on
// Ctrl+C in its console. A second start shows the page of the running one again.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "web/web_server.h"
#include "win/launch_failure.h"
#include "win/page_window.h"
#include "win/text.h"
#include "win/tray_icon.h"

namespace {

// Edge hands a page to an Edge already running on the same profile and ends at once; such a
// short life says nothing about the window, so the program then waits for "Quitter".
constexpr auto kHandOffTime = std::chrono::seconds(5);

std::atomic<DWORD> mainThread = 0;

BOOL WINAPI quitOnConsoleEvent(DWORD) {
  PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
  return TRUE;
}

std::wstring edgeProfileFolder() {
  wchar_t* found = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &found)) && found)
    folder = std::wstring(found) + L"\\Kolvanto\\EdgeProfile";
  CoTaskMemFree(found);
  if (folder.empty()) throw std::runtime_error("Windows names no local application-data folder");
  return folder;
}

// Runs the window messages until WM_QUIT, or, when `page` is given, until its Edge ends.
void runUntilQuitOrEnd(const kolvanto::win::PageWindow* page) {
  for (;;) {
    HANDLE process = page ? page->process() : nullptr;
    DWORD woke = MsgWaitForMultipleObjects(process ? 1 : 0, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (process && woke != WAIT_OBJECT_0 + 1) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// The server's own thread; stopped and joined however the program ends.
class ServingThread {
 public:
  explicit ServingThread(kolvanto::WebServer& server)
      : server_(server), thread_([this] {
          server_.listen();
          ended_ = true;
        }) {}
  ~ServingThread() {
    // stop() only reaches a server that is already listening.
    while (!server_.running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server_.stop();
    thread_.join();
  }

 private:
  kolvanto::WebServer& server_;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

}  // namespace

int wmain() {
  if (HWND running = kolvanto::win::TrayIcon::findRunning()) {
    PostMessageW(running, kolvanto::win::TrayIcon::showAgainMessage(), 0, 0);
    return 0;
  }
  mainThread = GetCurrentThreadId();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  kolvanto::DatabaseService service;
  service.registerMigrations("sqlite:budget_familial.db", kolvanto::bundledMigrations());
  kolvanto::Bridge bridge(service);

  try {
    kolvanto::WebServer server(bridge, kolvanto::embeddedPage(), kolvanto::randomKey());
    server.bind(0);
    const std::string address = server.address();
    ServingThread serving(server);

    kolvanto::win::PageWindow page(edgeProfileFolder());
    kolvanto::win::TrayIcon tray(
        GetModuleHandleW(nullptr), [&] { page.open(address); },
        [&] {
          page.close();
          PostQuitMessage(0);
        });
    SetConsoleCtrlHandler(quitOnConsoleEvent, TRUE);
    std::cout << "Kolvanto : " << address << std::endl;

    auto opened = std::chrono::steady_clock::now();
    page.open(address);
    runUntilQuitOrEnd(&page);
    if (page.process() && std::chrono::steady_clock::now() - opened < kHandOffTime) runUntilQuitOrEnd(nullptr);
    SetConsoleCtrlHandler(quitOnConsoleEvent, FALSE);
  } catch (const std::exception& error) {
    return kolvanto::win::reportLaunchFailure(error.what());
  }
  return 0;
}
