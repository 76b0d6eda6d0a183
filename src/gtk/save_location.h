#pragma once

// Where a file handed over by the page goes: the desktop's own save dialog, starting in the
// folder chosen last time (else Downloads) with the page's suggested name.

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kolvanto {

/** The user's Downloads folder, or ~/Downloads when the desktop names none. */
std::filesystem::path downloadsFolder();

class SaveLocation {
 public:
  /**
   * Asks where to save `fileName`; nullopt when the user cancels. Runs the dialog to its end
   * (a nested main loop), as the web view waits for the answer before it writes anything.
   */
  std::optional<std::filesystem::path> ask(GtkWindow* parent, const std::string& fileName);

 private:
  std::filesystem::path lastFolder_;
};

}  // namespace kolvanto
