// The floor for the window start-up bench: a GTK 3 window holding a WebKitGTK 4.1 web view on an
// empty page, with the web view settings kolvanto uses (software drawing, the cache of a
// document viewer, caches under XDG_CACHE_HOME) and the same window size.
//
//   bare_webkit_window [--script FILE]
//
// Once the empty page has loaded it runs FILE (default: wait for two animation frames and
// return the page's clock) as the body of an async function and prints "result JSON". It then
// stays open until SIGTERM, so its memory can be measured with the page shown.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char* kDefaultScript =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));\n"
    "const nav = performance.getEntriesByType('navigation')[0];\n"
    "return { origin: performance.timeOrigin, frame: performance.now(), loaded: nav ? nav.loadEventEnd : 0 };\n";

static char* script;
static gboolean ran;

static void scriptDone(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    printf("error %s\n", error ? error->message : "script failed");
    g_clear_error(&error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    printf("result %s\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  fflush(stdout);
}

static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED || ran) return;
  ran = TRUE;
  webkit_web_view_call_async_javascript_function(view, script, -1, NULL, NULL, NULL, NULL, scriptDone, NULL);
}

static gboolean quit(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  script = g_strdup(kDefaultScript);
  for (int i = 1; i < argc; ++i) {
    if (g_str_equal(argv[i], "--script") && i + 1 < argc) {
      g_free(script);
      if (!g_file_get_contents(argv[++i], &script, NULL, NULL)) {
        fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
    } else {
      fprintf(stderr, "usage: bare_webkit_window [--script FILE]\n");
      return 2;
    }
  }
  gtk_init(&argc, &argv);

  char* cache = g_build_filename(g_get_user_cache_dir(), "bare-webkit-window", "webkit", NULL);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", cache, "base-cache-directory", cache, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_free(cache);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
  g_object_unref(settings);
  gtk_widget_set_size_request(view, 860, 620);
  g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKit window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html lang=\"fr\"><body></body></html>", "about:blank");
  gtk_widget_show_all(window);

  g_unix_signal_add(SIGTERM, quit, NULL);
  g_unix_signal_add(SIGINT, quit, NULL);
  gtk_main();
  g_object_unref(context);
  g_free(script);
  return 0;
}
