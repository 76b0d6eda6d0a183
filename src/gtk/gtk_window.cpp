// The window backend for GTK 3 and WebKitGTK 4.1.
//
// The page is served from the private scheme kolvanto://app/ out of the embedded files; the
// bridge is a script message handler with reply named "kolvanto"; a file the page hands over is
// saved where the user says in the desktop's save dialog, since WebKitGTK has no download
// indicator of its own.

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "core/bridge.h"
#include "core/private_files.h"
#include "platform.h"
#include "save_location.h"

namespace kolvanto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScheme = "kolvanto";
constexpr const char* kOrigin = "kolvanto://app";
constexpr const char* kHandlerName = "kolvanto";

void postToMain(std::function<void()> task) {
  // An idle source always runs on the thread of the default main loop, whoever posts it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool hasPrefix(const char* text, std::string_view prefix) {
  return text && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Navigations that stay inside the program: its own origin, the page's in-memory files
// (downloads start as blob: or data: navigations) and the empty page.
bool isLocalNavigation(const char* uri) {
  return hasPrefix(uri, std::string(kOrigin) + "/") || hasPrefix(uri, "blob:") || hasPrefix(uri, "data:") ||
         hasPrefix(uri, "about:blank");
}

/** A file name as the page suggested it, without any folder part. */
std::string safeFileName(const char* suggested) {
  std::string name = suggested ? suggested : "";
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
  return name.empty() ? "fichier" : name;
}

/**
 * Reserves a name in `folder` that no file has yet: "name.ext", then "name (1).ext", ...
 * The empty file is created exclusively, so two downloads can never pick the same name.
 */
fs::path reserveFreeName(const fs::path& folder, const std::string& fileName) {
  const fs::path name(fileName);
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  for (int n = 0;; ++n) {
    fs::path candidate = folder / (n == 0 ? fileName : stem + " (" + std::to_string(n) + ")" + extension);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) throw fs::filesystem_error("cannot create", candidate, std::error_code(errno, std::generic_category()));
  }
}

/**
 * The page's icon artwork (ui/public/icon.svg) at `size` pixels, drawn with cairo: decoding
 * the SVG would load an SVG library of several megabytes into the program for this one image.
 */
GdkPixbuf* drawIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size / 256.0, size / 256.0);
  auto roundedRect = [cr](double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
  };
  const auto teal = [cr] { cairo_set_source_rgb(cr, 0x0f / 255.0, 0x76 / 255.0, 0x6e / 255.0); };
  const auto white = [cr] { cairo_set_source_rgb(cr, 1, 1, 1); };

  roundedRect(0, 0, 256, 256, 56);
  teal();
  cairo_fill(cr);
  // The house.
  cairo_move_to(cr, 128, 46);
  for (auto [x, y] : {std::pair{38, 122}, {62, 122}, {62, 204}, {194, 204}, {194, 122}, {218, 122}})
    cairo_line_to(cr, x, y);
  cairo_close_path(cr);
  white();
  cairo_set_line_width(cr, 8);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  roundedRect(108, 148, 40, 56, 6);
  teal();
  cairo_fill(cr);
  // The orange disc with "Ar".
  cairo_arc(cr, 186, 186, 46, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, 0xf9 / 255.0, 0x73 / 255.0, 0x16 / 255.0);
  cairo_fill_preserve(cr);
  white();
  cairo_stroke(cr);
  // "Ar" as plain outlines of a heavy sans-serif: laying out text would load the fonts, which
  // costs the window tens of milliseconds while its page is starting.
  cairo_save(cr);
  cairo_translate(cr, -4, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_move_to(cr, 160, 203);
  for (auto [x, y] : {std::pair{174.0, 170.0}, {184.0, 170.0}, {198.0, 203.0}, {189.0, 203.0}, {186.5, 196.0},
                      {171.5, 196.0}, {169.0, 203.0}})
    cairo_line_to(cr, x, y);
  cairo_close_path(cr);
  cairo_move_to(cr, 174, 189);
  cairo_line_to(cr, 179, 176);
  cairo_line_to(cr, 184, 189);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_rectangle(cr, 200, 178, 8, 25);
  cairo_fill(cr);
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, 204, 193);
  cairo_curve_to(cr, 204, 183, 210, 181.5, 218, 181.5);
  cairo_stroke(cr);
  cairo_restore(cr);

  cairo_destroy(cr);
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return icon;
}

/**
 * Follows the desktop's dark preference: GNOME and others publish it as the color-scheme key;
 * GTK's own setting is what the web view turns into prefers-color-scheme.
 */
void followDesktopColorScheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (!schema) return;
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    gchar* scheme = g_settings_get_string(settings, "color-scheme");
    if (g_strcmp0(scheme, "prefer-dark") == 0)
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    g_free(scheme);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
}

/** JSON text of a string, for a script run in the page. */
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      g_snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(const WindowOptions& options, Bridge& bridge, std::span<const EmbeddedFile> page)
      : bridge_(bridge), page_(page), askWhereToSave_(options.askWhereToSave) {
    followDesktopColorScheme();
    createWebView(options);
    createWindow(options);
    navigate(options.page);
    gtk_widget_show_all(window_);
    // The icon waits until the main loop has nothing else to do, so the page never waits for it.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer window) -> gboolean {
          if (GdkPixbuf* icon = drawIcon(256)) {
            if (!gtk_widget_in_destruction(GTK_WIDGET(window))) gtk_window_set_icon(GTK_WINDOW(window), icon);
            gtk_window_set_default_icon(icon);
            g_object_unref(icon);
          }
          return G_SOURCE_REMOVE;
        },
        g_object_ref(window_), g_object_unref);
  }

  ~GtkWebWindow() override {
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
    g_signal_handlers_disconnect_by_data(contentManager_, this);
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(contentManager_);
    g_object_unref(context_);
  }

  void navigate(std::string_view path) override {
    const std::string uri = std::string(kOrigin) + (path.starts_with("/") ? "" : "/") + std::string(path);
    webkit_web_view_load_uri(view_, uri.c_str());
  }

  void run() override {
    // A session ending (SIGTERM) or Ctrl+C in the console closes the window like its button.
    auto quit = +[](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_CONTINUE;
    };
    const guint onTerm = g_unix_signal_add(SIGTERM, quit, nullptr);
    const guint onInt = g_unix_signal_add(SIGINT, quit, nullptr);
    gtk_main();
    g_source_remove(onTerm);
    g_source_remove(onInt);
  }

  void terminate() override { gtk_main_quit(); }

  void dispatch(std::function<void()> task) override { postToMain(std::move(task)); }

  void evaluate(std::string_view body, ScriptCallback done) override {
    const std::string script(body);
    webkit_web_view_call_async_javascript_function(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<ScriptCallback> callback(static_cast<ScriptCallback*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (!value) {
            (*callback)(false, error ? error->message : "script failed");
            g_clear_error(&error);
            return;
          }
          char* json = jsc_value_to_json(value, 0);
          (*callback)(true, json ? json : "null");
          g_free(json);
          g_object_unref(value);
        },
        new ScriptCallback(std::move(done)));
  }

  void onPageLoaded(std::function<void()> handler) override { loaded_ = std::move(handler); }

 private:
  void createWebView(const WindowOptions& options) {
    // The web view's caches go to the user's cache folder, never beside the database.
    const std::string cache = (fs::path(g_get_user_cache_dir()) / options.applicationId / "webkit").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", cache.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(
        context_, options.browserCache ? WEBKIT_CACHE_MODEL_WEB_BROWSER : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // The page is French whatever the machine's language: dates, numbers and its own fields.
    const char* const languages[] = {"fr-FR", "fr", nullptr};
    webkit_web_context_set_preferred_languages(context_, languages);

    webkit_web_context_register_uri_scheme(context_, kScheme, &GtkWebWindow::serve, this, nullptr);
    // Secure and CORS-enabled, as an https origin would be: module scripts, fetch and
    // blob downloads are refused on a plain custom scheme.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    g_signal_connect(context_, "download-started", G_CALLBACK(&GtkWebWindow::downloadStarted), this);

    contentManager_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_, kHandlerName, nullptr);
    g_signal_connect(contentManager_, "script-message-with-reply-received::kolvanto",
                     G_CALLBACK(&GtkWebWindow::scriptMessage), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, options.hardwareAcceleration
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         contentManager_, "settings", settings, nullptr));
    g_object_unref(settings);
    if (!view_) throw LaunchError("the web view could not be created");
    gtk_widget_set_size_request(GTK_WIDGET(view_), options.minWidth, options.minHeight);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebWindow::loadChanged), this);
  }

  void createWindow(const WindowOptions& options) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_) throw LaunchError("the window could not be created");
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWebWindow::windowDestroyed), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkWebWindow::keyPressed), this);

    notice_ = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(notice_), TRUE);
    noticeText_ = gtk_label_new(nullptr);
    gtk_label_set_selectable(GTK_LABEL(noticeText_), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(noticeText_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(noticeText_), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(notice_))), noticeText_);
    gtk_widget_show(noticeText_);
    g_signal_connect(notice_, "response", G_CALLBACK(+[](GtkWidget* bar, int, gpointer) { gtk_widget_hide(bar); }),
                     nullptr);
    gtk_widget_set_no_show_all(notice_, TRUE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), notice_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
  }

  void showNotice(GtkMessageType type, const std::string& text) {
    gtk_info_bar_set_message_type(GTK_INFO_BAR(notice_), type);
    gtk_label_set_text(GTK_LABEL(noticeText_), text.c_str());
    gtk_widget_show(notice_);
  }

  // Every request of the page's origin is answered from the embedded files.
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    std::optional<Asset> asset;
    try {
      asset = lookupAsset(self->page_, webkit_uri_scheme_request_get_path(request));
    } catch (const AssetError& error) {
      GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, error.what());
      webkit_uri_scheme_request_finish_error(request, failure);
      g_error_free(failure);
      return;
    }
    if (!asset) {
      GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, failure);
      g_error_free(failure);
      return;
    }
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset->mimeType.c_str());
    // Also as a header, so the page's own fetches see the type. The policy keeps the page's
    // loads and fetches on this origin: navigations are held back by decidePolicy, but images,
    // style sheets and fetches to other origins only by this.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->mimeType.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kPageContentPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // One bridge call: {cmd, args} from the page, answered exactly once with the JSON text of
  // {ok}|{err}.
  static gboolean scriptMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    char* json = jsc_value_to_json(message, 0);
    const std::string body = json ? json : "";
    g_free(json);
    // Both stay alive until the answer is back on the main thread.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    self->bridge_.callJson(body, [context, reply](BridgeAnswer answer) {
      bool plain = answer.plainText && answer.result.is_string();
      std::string text = plain ? std::move(answer.result.get_ref<std::string&>()) : answer.toJson();
      postToMain([context, reply, plain, text = std::move(text)] {
        // The answer travels as JSON text that the page parses: built as an object here, it
        // would be made once in this process's script context and copied again into the page,
        // several times slower for a list of rows. A plain text goes as {ok: text}, unparsed.
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        if (plain) {
          JSCValue* wrapped = jsc_value_new_object(context, nullptr, nullptr);
          jsc_value_object_set_property(wrapped, "ok", value);
          g_object_unref(value);
          value = wrapped;
        }
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    });
    return TRUE;
  }

  // Nothing leaves the program: navigations to any other origin are dropped.
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (isLocalNavigation(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED && self->loaded_) self->loaded_();
  }

  static void windowDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->window_ = nullptr;
    gtk_main_quit();
  }

  // Ctrl with plus, minus or 0 zooms the page as a browser does.
  static gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK && modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
    const double zoom = webkit_web_view_get_zoom_level(self->view_);
    double next;
    switch (event->keyval) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        next = zoom * 1.1;
        break;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        next = zoom / 1.1;
        break;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        next = 1.0;
        break;
      default:
        return FALSE;
    }
    webkit_web_view_set_zoom_level(self->view_, std::clamp(next, 0.5, 3.0));
    return TRUE;
  }

  static void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkWebWindow::decideDestination), data);
    g_signal_connect(download, "failed", G_CALLBACK(&GtkWebWindow::downloadFailed), data);
    g_signal_connect(download, "finished", G_CALLBACK(&GtkWebWindow::downloadFinished), data);
  }

  static gboolean decideDestination(WebKitDownload* download, const char* suggested, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (self->askWhereToSave_) {
      const auto target = self->saveLocation_.ask(GTK_WINDOW(self->window_), safeFileName(suggested));
      if (!target) {
        webkit_download_cancel(download);
        self->tellPage("kolvanto-file-not-saved", "");
        return TRUE;
      }
      // The dialog asked before replacing a file.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, target->c_str());
      return TRUE;
    }
    try {
      const fs::path folder = downloadsFolder();
      fs::create_directories(folder);
      const fs::path target = reserveFreeName(folder, safeFileName(suggested));
      // The name is ours (reserved above), so writing over the empty file is safe.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, target.c_str());
    } catch (const std::exception& error) {
      self->showNotice(GTK_MESSAGE_ERROR, std::string("Le fichier n’a pas pu être enregistré : ") + error.what());
      webkit_download_cancel(download);
    }
    return TRUE;
  }

  static void downloadFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    g_object_set_data(G_OBJECT(download), "kolvanto-failed", GINT_TO_POINTER(1));
    const char* destination = webkit_download_get_destination(download);
    if (destination) {
      std::error_code ignored;
      fs::remove(destination, ignored);
    }
    self->tellPage("kolvanto-file-not-saved", "");
    if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
      self->showNotice(GTK_MESSAGE_ERROR, std::string("Le fichier n’a pas pu être enregistré : ") + error->message);
  }

  static void downloadFinished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (g_object_get_data(G_OBJECT(download), "kolvanto-failed")) return;
    const char* destination = webkit_download_get_destination(download);
    // A backup holds the whole household: the user's alone, whatever WebKit wrote it with.
    if (destination) restrictToOwner(destination);
    // The page's notice says where the file went.
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    const std::string shown = path ? path : (destination ? destination : "");
    g_free(path);
    self->tellPage("kolvanto-file-saved", shown);
  }

  /** Raises an event in the page, with a text as its detail. */
  void tellPage(const char* event, const std::string& detail) {
    const std::string script =
        std::string("window.dispatchEvent(new CustomEvent('") + event + "', {detail: " + jsonString(detail) + "}));";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  Bridge& bridge_;
  std::span<const EmbeddedFile> page_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* notice_ = nullptr;
  GtkWidget* noticeText_ = nullptr;
  std::function<void()> loaded_;
  bool askWhereToSave_ = true;
  SaveLocation saveLocation_;
};

}  // namespace

std::unique_ptr<Window> createWindow(const WindowOptions& options, Bridge& bridge,
                                     std::span<const EmbeddedFile> page) {
  // The program name is the window's WM_CLASS and Wayland app id; the desktop entry is named after it.
  g_set_prgname(options.applicationId.empty() ? "kolvanto" : options.applicationId.c_str());
  g_set_application_name(options.title.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    if (!display) display = g_getenv("WAYLAND_DISPLAY");
    if (!display) display = g_getenv("DISPLAY");
    throw LaunchError(std::string("cannot open display: ") + (display ? display : "(none)"));
  }
  return std::make_unique<GtkWebWindow>(options, bridge, page);
}

}  // namespace kolvanto
