// The desktop window as kolvanto opens it, driven from outside for the smoke test and the
// bench: once the page has loaded it runs a script in the page and prints what it returned.
// Not shipped; it links the same window backend, core and page as kolvanto.
//
//   kolvanto-window-probe [--gpu] [--browser-cache] [--script FILE] [--stay]
//
// Prints "loaded MS" (milliseconds from start to the page's first load), then, with
// --script, "result JSON" or "error TEXT". Ends after the script unless --stay is given.

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "platform.h"

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  kolvanto::WindowOptions options;
  options.applicationId = KOLVANTO_APP_ID;
  std::string script;
  bool stay = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--gpu") {
      options.hardwareAcceleration = true;
    } else if (arg == "--browser-cache") {
      options.browserCache = true;
    } else if (arg == "--stay") {
      stay = true;
    } else if (arg == "--script" && i + 1 < argc) {
      std::ifstream file(argv[++i]);
      std::stringstream text;
      text << file.rdbuf();
      script = text.str();
    } else {
      std::cerr << "usage: kolvanto-window-probe [--gpu] [--browser-cache] [--script FILE] [--stay]\n";
      return 2;
    }
  }

  kolvanto::DatabaseService service;
  service.registerMigrations("sqlite:budget_familial.db", kolvanto::bundledMigrations());
  kolvanto::Bridge bridge(service);
  int status = 0;
  try {
    auto window = kolvanto::createWindow(options, bridge, kolvanto::embeddedPage());
    bool first = true;
    window->onPageLoaded([&] {
      if (!first) return;
      first = false;
      const auto elapsed = std::chrono::steady_clock::now() - started;
      std::cout << "loaded " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << std::endl;
      if (script.empty()) {
        if (!stay) window->terminate();
        return;
      }
      window->evaluate(script, [&](bool ok, std::string text) {
        std::cout << (ok ? "result " : "error ") << text << std::endl;
        if (!ok) status = 1;
        if (!stay) window->terminate();
      });
    });
    window->run();
  } catch (const kolvanto::LaunchError& error) {
    std::cerr << "erreur de lancement Kolvanto: " << error.what() << std::endl;
    return 101;
  }
  return status;
}
