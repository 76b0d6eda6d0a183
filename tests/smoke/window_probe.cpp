// The desktop window as kolvanto opens it, driven from outside for the smoke test and the
// bench: once the page has loaded it runs a script in the page and prints what it returned.
// Not shipped; it links the same window backend, core and page as kolvanto.
//
//   kolvanto-window-probe [--gpu] [--browser-cache] [--script FILE [--after-reload FILE]] [--stay]
//                         [--save-without-asking | --answer-save-dialog FOLDER] [--press KEYS]...
//
// Prints "loaded MS" (milliseconds from start to the page's first load), then, with
// --script, "result JSON" or "error TEXT". Ends after the script unless --stay is given.
// --script and --after-reload may be given several times: their files are joined in order.
// --answer-save-dialog plays the user at each save dialog: prints "save-dialog FOLDER|NAME"
// (where it opened and the name it offered), then saves under that name into FOLDER.
// --press sends a key to the window once the page has loaded, before the script ("<Control>plus").
// --after-reload FILE runs a second script once the page has loaded again (the first one
// reloads it) and prints its result the same way; the probe then ends after that one.

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"
#include "platform.h"

#include <gtk/gtk.h>

namespace {

std::string answerFolder;

/** Sends a response to the dialog once the folder change has settled, as after a user's click. */
gboolean acceptDialog(gpointer dialog) {
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return G_SOURCE_REMOVE;
}

/** Reads where a dialog opened and what name it offers (once it has settled), then moves it. */
gboolean readAndMoveDialog(gpointer dialog) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  std::cout << "save-dialog " << (folder ? folder : "") << "|" << (name ? name : "") << std::endl;
  g_free(folder);
  g_free(name);
  gtk_file_chooser_set_current_folder(chooser, answerFolder.c_str());
  g_timeout_add(400, acceptDialog, dialog);
  return G_SOURCE_REMOVE;
}

/** Looks for an open save dialog twice a second and answers it as a user would. */
gboolean answerSaveDialog(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
    if (g_object_get_data(G_OBJECT(item->data), "probe-answered")) continue;
    g_object_set_data(G_OBJECT(item->data), "probe-answered", GINT_TO_POINTER(1));
    g_timeout_add(400, readAndMoveDialog, item->data);
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

/** Hands the window a key press, as the display would. */
void pressKey(const std::string& accelerator) {
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_window(widget)) continue;
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = key;
    event->key.state = modifiers;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
    break;
  }
  g_list_free(windows);
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  kolvanto::WindowOptions options;
  options.applicationId = KOLVANTO_APP_ID;
  std::string script;
  std::string afterReload;
  bool stay = false;
  std::vector<std::string> presses;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--gpu") {
      options.hardwareAcceleration = true;
    } else if (arg == "--browser-cache") {
      options.browserCache = true;
    } else if (arg == "--stay") {
      stay = true;
    } else if (arg == "--press" && i + 1 < argc) {
      presses.emplace_back(argv[++i]);
    } else if (arg == "--save-without-asking") {
      options.askWhereToSave = false;
    } else if (arg == "--answer-save-dialog" && i + 1 < argc) {
      answerFolder = argv[++i];
    } else if ((arg == "--script" || arg == "--after-reload") && i + 1 < argc) {
      std::ifstream file(argv[++i]);
      std::stringstream text;
      text << file.rdbuf();
      (arg == "--script" ? script : afterReload) += text.str() + "\n";
    } else {
      std::cerr
          << "usage: kolvanto-window-probe [--gpu] [--browser-cache] [--script FILE [--after-reload FILE]] [--stay]"
             " [--save-without-asking | --answer-save-dialog FOLDER] [--press KEYS]...\n";
      return 2;
    }
  }

  kolvanto::DatabaseService service;
  const std::string database = "sqlite:budget_familial.db";
  service.registerMigrations(database, kolvanto::bundledMigrations());
  // Opened and checked while the window and its web process start, not once the page asks.
  service.preload(database);
  kolvanto::Bridge bridge(service);
  int status = 0;
  try {
    auto window = kolvanto::createWindow(options, bridge, kolvanto::embeddedPage());
    if (!answerFolder.empty()) g_timeout_add(500, answerSaveDialog, nullptr);
    int loads = 0;
    const auto runScript = [&](const std::string& text, bool last) {
      window->evaluate(text, [&, last](bool ok, const std::string& answer) {
        std::cout << (ok ? "result " : "error ") << answer << std::endl;
        if (!ok) status = 1;
        if (last && !stay) window->terminate();
      });
    };
    window->onPageLoaded([&] {
      if (++loads == 2 && !afterReload.empty()) runScript(afterReload, true);
      if (loads != 1) return;
      const auto elapsed = std::chrono::steady_clock::now() - started;
      std::cout << "loaded " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << std::endl;
      for (const auto& keys : presses) pressKey(keys);
      if (script.empty()) {
        if (!stay) window->terminate();
        return;
      }
      runScript(script, afterReload.empty());
    });
    window->run();
  } catch (const kolvanto::LaunchError& error) {
    std::cerr << "erreur de lancement Kolvanto: " << error.what() << std::endl;
    return 101;
  }
  return status;
}
