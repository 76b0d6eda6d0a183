// kolvanto-web.exe: the browser edition for Windows. Serves the page and its bridge on
// 127.0.0.1 and prints, as its first line, the address to open (it carries the session's key).
// Ctrl+C, Ctrl+Break or closing the console stops it.
//
//   kolvanto-web [--port N]      N = 0 (the default) takes any free port

#include <windows.h>

#include <atomic>
#include <charconv>
#include <iostream>
#include <string>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "web/web_server.h"
#include "win/text.h"

namespace {

std::atomic<kolvanto::WebServer*> runningServer = nullptr;

BOOL WINAPI stopOnConsoleEvent(DWORD) {
  // Windows runs this on a thread of its own; stop() may be called from any thread.
  if (kolvanto::WebServer* server = runningServer.load()) server->stop();
  return TRUE;
}

bool parsePort(int argc, wchar_t** argv, int& port) {
  for (int i = 1; i < argc; ++i) {
    if (std::wstring_view(argv[i]) != L"--port" || i + 1 == argc) return false;
    std::string value = kolvanto::win::utf8(argv[++i]);
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int port = 0;
  if (!parsePort(argc, argv, port)) {
    std::cerr << "usage: kolvanto-web [--port N]\n";
    return 2;
  }

  kolvanto::DatabaseService service;
  service.registerMigrations("sqlite:budget_familial.db", kolvanto::bundledMigrations());
  kolvanto::Bridge bridge(service);

  try {
    kolvanto::WebServer server(bridge, kolvanto::embeddedPage(), kolvanto::randomKey());
    server.bind(port);
    std::cout << server.address() << std::endl;
    runningServer = &server;
    SetConsoleCtrlHandler(stopOnConsoleEvent, TRUE);
    server.listen();
    SetConsoleCtrlHandler(stopOnConsoleEvent, FALSE);
    runningServer = nullptr;
  } catch (const std::exception& error) {
    std::cerr << "kolvanto-web: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
