// kolvanto: the desktop program. The page runs in a GTK window and reaches the database
// through the window's bridge.

#include <iostream>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "platform.h"

int main() {
  kolvanto::DatabaseService service;
  service.registerMigrations("sqlite:budget_familial.db", kolvanto::bundledMigrations());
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
