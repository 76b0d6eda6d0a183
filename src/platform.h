#pragma once

// The seam between the program and the toolkit that draws its window. One abstract window,
// one backend per toolkit (src/gtk/gtk_window.cpp); the core knows nothing of either.

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/assets.h"

namespace kolvanto {

class Bridge;

struct WindowOptions {
  std::string title = "Kolvanto";
  int width = 1280;
  int height = 800;
  int minWidth = 860;
  int minHeight = 620;
  /** Embedded page shown at start. */
  std::string page = "/index.html";
  /** Names the folder of the web view's own caches inside the user's cache folder. */
  std::string applicationId;
  /** GPU compositing in the web view. Off: the page is plain forms and tables, and
      software drawing starts faster and uses less memory (bench/window_startup.sh, SETTINGS=--gpu). */
  bool hardwareAcceleration = false;
  /** A web-browser sized memory cache; off keeps the cache of a single-document viewer. */
  bool browserCache = false;
  /** A file from the page is saved where the user says in the save dialog; off, it goes
      straight into Downloads under a free name (for scripts that drive the window). */
  bool askWhereToSave = true;
};

/** The window or its web view cannot be created; what() is the platform's description. */
class LaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/** Result of a script run in the page: its value as JSON text, or the error's message. */
using ScriptCallback = std::function<void(bool ok, std::string text)>;

class Window {
 public:
  virtual ~Window() = default;

  /** Shows an embedded page by its path ("/index.html"). */
  virtual void navigate(std::string_view path) = 0;
  /** Runs the event loop until the window is closed or terminate() is called. */
  virtual void run() = 0;
  /** Ends run(); main thread only. */
  virtual void terminate() = 0;
  /** Runs a task on the main thread; callable from any thread. */
  virtual void dispatch(std::function<void()> task) = 0;
  /** Runs `body` in the page as the body of an async function; main thread only. */
  virtual void evaluate(std::string_view body, ScriptCallback done) = 0;
  /** Called on the main thread each time a page has finished loading. */
  virtual void onPageLoaded(std::function<void()> handler) = 0;
};

/**
 * Opens the main window on the platform's display, serving `page` to its web view and
 * carrying the page's bridge calls to `bridge`. Throws LaunchError.
 */
std::unique_ptr<Window> createWindow(const WindowOptions& options, Bridge& bridge, std::span<const EmbeddedFile> page);

}  // namespace kolvanto
