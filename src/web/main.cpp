// kolvanto-web: the browser edition. Serves the page and its bridge on 127.0.0.1 and prints,
// as its first line, the address to open (it carries the session's key).
//
//   kolvanto-web [--port N]      N = 0 (the default) takes any free port

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "web/web_server.h"

namespace {

bool parsePort(int argc, char** argv, int& port) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg != "--port" || i + 1 == argc) return false;
    std::string_view value = argv[++i];
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  if (!parsePort(argc, argv, port)) {
    std::cerr << "usage: kolvanto-web [--port N]\n";
    return 2;
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, so the stop runs outside a
  // signal handler. Blocked before any other thread starts, so they all inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kolvanto::DatabaseService service;
  service.registerMigrations("sqlite:budget_familial.db", kolvanto::bundledMigrations());
  kolvanto::Bridge bridge(service);

  try {
    kolvanto::WebServer server(bridge, kolvanto::embeddedPage(), kolvanto::randomKey());
    server.bind(port);
    std::cout << server.address() << std::endl;

    std::atomic<bool> finished = false;
    std::thread stopper([&] {
      int received = 0;
      sigwait(&stopSignals, &received);
      if (finished) return;
      // stop() only acts on a running server; a signal right after bind waits for it.
      while (!server.running() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!finished) server.stop();
    });
    server.listen();
    finished = true;
    // Wakes sigwait when listen ended by itself; the thread ends on its own once woken.
    pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    stopper.join();
  } catch (const std::exception& error) {
    std::cerr << "kolvanto-web: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
