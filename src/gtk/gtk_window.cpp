// The window backend for GTK 3 and WebKitGTK 4.1.
//
// The page is served from the private scheme kolvanto://app/ out of the embedded files; the
// bridge is a script message handler with reply named "kolvanto"; the files the page hands
// over are the downloads' business (downloads.h).

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/bridge.h"
#include "downloads.h"
#include "gobject_ptr.h"
#include "platform.h"
#include "window_icon.h"

namespace kolvanto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScheme = "kolvanto";
constexpr const char* kOrigin = "kolvanto://app";
constexpr const char* kHandlerName = "kolvanto";

using ReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Any callable, move-only ones included: the task is run, then destroyed, on the main thread.
template <class Task>
void postToMain(Task task) {
  // An idle source always runs on the thread of the default main loop, whoever posts it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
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

/**
 * Follows the desktop's dark preference: GNOME and others publish it as the color-scheme key;
 * GTK's own setting is what the web view turns into prefers-color-scheme.
 */
void followDesktopColorScheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  Owned<GSettingsSchema, g_settings_schema_unref> schema(
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr);
  if (!schema || !g_settings_schema_has_key(schema.get(), "color-scheme")) return;
  auto settings = adoptRef(g_settings_new("org.gnome.desktop.interface"));
  GText scheme(g_settings_get_string(settings.get(), "color-scheme"));
  if (g_strcmp0(scheme.get(), "prefer-dark") == 0)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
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

/**
 * The page's scripts are small and run briefly between the user's actions: the script engine's
 * optimising compilers (DFG, and FTL above it) gain them nothing a person could notice, but
 * their code and work cost the web process about 6 MiB and a compiler thread at start-up. The
 * interpreter and the baseline JIT stay; the baseline JIT compiles on the page's own thread, as
 * its short jobs need no thread of their own (whose stack and buffers cost about 1 MiB). Read
 * from the environment by the web process, which inherits it; a value the user set is kept.
 */
void keepScriptEngineSmall() {
  g_setenv("JSC_useDFGJIT", "false", FALSE);
  g_setenv("JSC_useConcurrentJIT", "false", FALSE);
  // This process runs no script: its engine only turns the page's messages and the answers
  // into values, and its compilers' code and buffers would cost it about 1.5 MiB. Unlike the
  // variables above, the option stays in this process.
  jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE);
}

class GtkWebWindow final : public Window, private DownloadWindow {
 public:
  GtkWebWindow(const WindowOptions& options, Bridge& bridge, std::span<const EmbeddedFile> page)
      : bridge_(bridge), page_(page), downloads_(*this, options.askWhereToSave) {
    // A session ending (SIGTERM) or Ctrl+C in the console closes the window like its button, also
    // while the window is still being made: the database may be open already.
    onTerm_ = g_unix_signal_add(SIGTERM, quitOnSignal, &quitAsked_);
    onInt_ = g_unix_signal_add(SIGINT, quitOnSignal, &quitAsked_);
    followDesktopColorScheme();
    createWebView(options);
    createWindow(options);
    navigate(options.page);
    gtk_widget_show_all(window_);
    // The icon waits until the main loop has nothing else to do, so the page never waits for it.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer window) -> gboolean {
          if (auto icon = drawIcon(256)) {
            if (!gtk_widget_in_destruction(GTK_WIDGET(window))) gtk_window_set_icon(GTK_WINDOW(window), icon.get());
            gtk_window_set_default_icon(icon.get());
          }
          return G_SOURCE_REMOVE;
        },
        g_object_ref(window_), g_object_unref);
    // The page's first call is read with this process's script engine, whose one-off start-up
    // (about 8 ms) is done here, while the web process starts, rather than on the call's way.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) -> gboolean {
          adoptRef(jsc_context_new());
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  }

  ~GtkWebWindow() override {
    g_source_remove(onTerm_);
    g_source_remove(onInt_);
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
    g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
    g_signal_handlers_disconnect_by_data(context_.get(), this);
  }

  void navigate(std::string_view path) override {
    const std::string uri = std::string(kOrigin) + (path.starts_with("/") ? "" : "/") + std::string(path);
    // Given as text, the page skips the web view's first request and its response's policy
    // round, about fifty milliseconds of the start-up; its files still come from the scheme.
    if (std::optional<std::string> html = pageText(path)) {
      webkit_web_view_load_html(view_, html->c_str(), uri.c_str());
      return;
    }
    webkit_web_view_load_uri(view_, uri.c_str());
  }

  void run() override {
    if (!quitAsked_) gtk_main();
  }

  void terminate() override { gtk_main_quit(); }

  void dispatch(std::function<void()> task) override { postToMain(std::move(task)); }

  void evaluate(std::string_view body, ScriptCallback done) override {
    const std::string script(body);
    webkit_web_view_call_async_javascript_function(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<ScriptCallback> callback(static_cast<ScriptCallback*>(data));
          GError* failure = nullptr;
          auto value =
              adoptRef(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &failure));
          GErrorPtr error(failure);
          if (!value) {
            (*callback)(false, error ? error->message : "script failed");
            return;
          }
          GText json(jsc_value_to_json(value.get(), 0));
          (*callback)(true, json ? json.get() : "null");
        },
        new ScriptCallback(std::move(done)));
  }

  void onPageLoaded(std::function<void()> handler) override { loaded_ = std::move(handler); }

 private:
  static gboolean quitOnSignal(gpointer asked) {
    // Heard before the main loop runs (a loop of its own while the window is made): run() then
    // does not start it.
    *static_cast<bool*>(asked) = true;
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
  }

  void createWebView(const WindowOptions& options) {
    // The web view's caches go to the user's cache folder, never beside the database.
    const std::string cache = (fs::path(g_get_user_cache_dir()) / options.applicationId / "webkit").string();
    auto data = adoptRef(webkit_website_data_manager_new("base-data-directory", cache.c_str(), "base-cache-directory",
                                                         cache.c_str(), nullptr));
    context_ = adoptRef(webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_set_cache_model(
        context_.get(), options.browserCache ? WEBKIT_CACHE_MODEL_WEB_BROWSER : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // The page is French whatever the machine's language: dates, numbers and its own fields.
    const char* const languages[] = {"fr-FR", "fr", nullptr};
    webkit_web_context_set_preferred_languages(context_.get(), languages);

    webkit_web_context_register_uri_scheme(context_.get(), kScheme, &GtkWebWindow::serve, this, nullptr);
    // Secure and CORS-enabled, as an https origin would be: module scripts, fetch and
    // blob downloads are refused on a plain custom scheme.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    downloads_.follow(context_.get());

    contentManager_ = adoptRef(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), kHandlerName,
                                                                           nullptr);
    g_signal_connect(contentManager_.get(), "script-message-with-reply-received::kolvanto",
                     G_CALLBACK(&GtkWebWindow::scriptMessage), this);

    auto settings = adoptRef(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings.get(), options.hardwareAcceleration
                                                                         ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // Floating: the window takes it over when the view is packed into it.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                         contentManager_.get(), "settings", settings.get(), nullptr));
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

  // The page's HTML with its policy inside; nullopt leaves it to the scheme, which answers with the reason.
  std::optional<std::string> pageText(std::string_view path) const {
    try {
      std::optional<Asset> asset = lookupAsset(page_, path);
      if (!asset || asset->mimeType != "text/html") return std::nullopt;
      return htmlWithContentPolicy(asset->body);
    } catch (const AssetError&) {
      return std::nullopt;
    }
  }

  // Every request of the page's origin is answered from the embedded files.
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    std::optional<Asset> asset;
    try {
      asset = lookupAsset(self->page_, webkit_uri_scheme_request_get_path(request));
    } catch (const AssetError& error) {
      GErrorPtr failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, error.what()));
      webkit_uri_scheme_request_finish_error(request, failure.get());
      return;
    }
    if (!asset) {
      GErrorPtr failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
      webkit_uri_scheme_request_finish_error(request, failure.get());
      return;
    }
    auto* body = new std::string(std::move(asset->body));
    Owned<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body));
    auto stream = adoptRef(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        adoptRef(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), asset->mimeType.c_str());
    // Also as a header, so the page's own fetches see the type. The policy keeps the page's
    // loads and fetches on this origin: navigations are held back by decidePolicy, but images,
    // style sheets and fetches to other origins only by this.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->mimeType.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kPageContentPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  // One bridge call: {cmd, args} from the page, answered exactly once with the JSON text of
  // {ok}|{err}.
  static gboolean scriptMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    // A call whose rows the page wrote as text already comes as its whole JSON text.
    GText json(jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0));
    const std::string body = json ? json.get() : "";
    // Both stay alive until the answer is back on the main thread, which gives them back: the
    // answer callback only carries them there.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    self->bridge_.call(body, [context, reply](BridgeAnswer answer) {
      bool plain = answer.plainText && answer.result.is_string();
      std::string text = plain ? std::move(answer.result.get_ref<std::string&>()) : answer.toJson();
      postToMain([context = adoptRef(context), reply = ReplyPtr(reply), plain, text = std::move(text)] {
        // The answer travels as JSON text that the page parses: built as an object here, it
        // would be made once in this process's script context and copied again into the page,
        // several times slower for a list of rows. A plain text goes as {ok: text}, unparsed.
        auto value = adoptRef(jsc_value_new_string(context.get(), text.c_str()));
        if (plain) {
          auto wrapped = adoptRef(jsc_value_new_object(context.get(), nullptr, nullptr));
          jsc_value_object_set_property(wrapped.get(), "ok", value.get());
          value = std::move(wrapped);
        }
        webkit_script_message_reply_return_value(reply.get(), value.get());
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

  GtkWindow* dialogParent() override { return window_ ? GTK_WINDOW(window_) : nullptr; }

  void showError(const std::string& text) override { showNotice(GTK_MESSAGE_ERROR, text); }

  void tellPage(const char* event, const std::string& detail) override {
    const std::string script =
        std::string("window.dispatchEvent(new CustomEvent('") + event + "', {detail: " + jsonString(detail) + "}));";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  bool quitAsked_ = false;
  guint onTerm_ = 0;
  guint onInt_ = 0;
  Bridge& bridge_;
  std::span<const EmbeddedFile> page_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* notice_ = nullptr;
  GtkWidget* noticeText_ = nullptr;
  std::function<void()> loaded_;
  Downloads downloads_;
};

}  // namespace

std::unique_ptr<Window> createWindow(const WindowOptions& options, Bridge& bridge, std::span<const EmbeddedFile> page) {
  // The program name is the window's WM_CLASS and Wayland app id; the desktop entry is named after it.
  g_set_prgname(options.applicationId.empty() ? "kolvanto" : options.applicationId.c_str());
  g_set_application_name(options.title.c_str());
  keepScriptEngineSmall();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    if (!display) display = g_getenv("WAYLAND_DISPLAY");
    if (!display) display = g_getenv("DISPLAY");
    throw LaunchError(std::string("cannot open display: ") + (display ? display : "(none)"));
  }
  return std::make_unique<GtkWebWindow>(options, bridge, page);
}

}  // namespace kolvanto
