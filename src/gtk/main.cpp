// kolvanto: the desktop program. The page runs in a GTK window and reaches the database
// through the window's bridge.

#include <iostream>
#include <string>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "platform.h"

int main() {
  kolvanto::DatabaseService service;
  const std::string database = "sqlite:budget_familial.db";
  service.registerMigrations(database, kolvanto::bundledMigrations());
  // Opened and checked while the window and its web process start, not once the page asks.
  service.preload(database);
  kolvanto::Bridge bridge(service);

  kolvanto::WindowOptions options;
  options.applicationId = KOLVANTO_APP_ID;
  try {
    auto window = kolvanto::createWindow(options, bridge, kolvanto::embeddedPage());
    window->run();
  } catch (const kolvanto::LaunchError& error) {
    std::cerr << "erreur de lancement Kolvanto: " << error.what() << std::endl;
    return 101;
  }
  return 0;
}
