#pragma once

// Files the page hands over (a backup, a report) start as downloads in WebKitGTK, which has no
// download indicator of its own: this decides where each one goes and tells the page, and the
// user when it failed, how it ended.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ptr.h"
#include "save_location.h"

namespace kolvanto {

/** What the downloads need from the window that shows the page. */
class DownloadWindow {
 public:
  /** The save dialog's parent; null once the window is gone. */
  virtual GtkWindow* dialogParent() = 0;
  /** Raises an event in the page, with a text as its detail. */
  virtual void tellPage(const char* event, const std::string& detail) = 0;
  /** Shows an error to the user above the page. */
  virtual void showError(const std::string& text) = 0;

 protected:
  ~DownloadWindow() = default;
};

class Downloads {
 public:
  /**
   * With `askWhereToSave`, each file goes where the user says in the desktop's save dialog;
   * otherwise straight into Downloads under a name no file has yet.
   */
  Downloads(DownloadWindow& window, bool askWhereToSave);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  /** Takes charge of every download `context` starts. */
  void follow(WebKitWebContext* context);

 private:
  static void started(WebKitWebContext*, WebKitDownload* download, gpointer data);
  static gboolean decideDestination(WebKitDownload* download, const char* suggested, gpointer data);
  static void failed(WebKitDownload* download, GError* error, gpointer data);
  static void finished(WebKitDownload* download, gpointer data);

  DownloadWindow& window_;
  bool askWhereToSave_;
  SaveLocation saveLocation_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace kolvanto
