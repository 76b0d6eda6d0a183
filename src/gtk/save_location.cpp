/*
 * Runs the desktop's native save dialog, starting in the folder of the last accepted file or else
 * in Downloads, and remembers each accepted file's folder for the next call on the same
 * SaveLocation.
 */
#include "save_location.h"

#include "gobject_ptr.h"

namespace kolvanto {

namespace fs = std::filesystem;

fs::path downloadsFolder() {
  // When no Downloads folder is set, or it is empty, the path falls back to Downloads under home.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return fs::path(g_get_home_dir()) / "Downloads";
}

std::optional<fs::path> SaveLocation::ask(GtkWindow* parent, const std::string& fileName) {
  auto chooser = adoptRef(gtk_file_chooser_native_new("Enregistrer le fichier", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                      "_Enregistrer", "_Annuler"));
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  std::error_code ignored;
  fs::path folder = lastFolder_.empty() ? downloadsFolder() : lastFolder_;
  // Errors are ignored here, so a folder that can't be created falls back to home on the next
  // line.
  if (!fs::is_directory(folder, ignored)) fs::create_directories(folder, ignored);
  if (!fs::is_directory(folder, ignored)) folder = g_get_home_dir();
  gtk_file_chooser_set_current_folder(files, folder.c_str());
  gtk_file_chooser_set_current_name(files, fileName.c_str());

  std::optional<fs::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
    // A null filename leaves the result empty, as if cancelled, and keeps the last folder
    // unchanged.
    if (GText path{gtk_file_chooser_get_filename(files)}) {
      chosen = fs::path(path.get());
      lastFolder_ = chosen->parent_path();
    }
  }
  return chosen;
}

}  // namespace kolvanto
