#include "downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/private_files.h"

namespace kolvanto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSavedEvent = "kolvanto-file-saved";
constexpr const char* kNotSavedEvent = "kolvanto-file-not-saved";
constexpr const char* kFailedMark = "kolvanto-failed";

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
    if (errno != EEXIST)
      throw fs::filesystem_error("cannot create", candidate, std::error_code(errno, std::generic_category()));
  }
}

std::string notSavedBecause(const std::string& reason) { return "Le fichier n’a pas pu être enregistré : " + reason; }

}  // namespace

Downloads::Downloads(DownloadWindow& window, bool askWhereToSave) : window_(window), askWhereToSave_(askWhereToSave) {}

Downloads::~Downloads() {
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void Downloads::follow(WebKitWebContext* context) {
  context_ = addRef(context);
  g_signal_connect(context, "download-started", G_CALLBACK(&Downloads::started), this);
}

void Downloads::started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::decideDestination), data);
  g_signal_connect(download, "failed", G_CALLBACK(&Downloads::failed), data);
  g_signal_connect(download, "finished", G_CALLBACK(&Downloads::finished), data);
}

gboolean Downloads::decideDestination(WebKitDownload* download, const char* suggested, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  if (self->askWhereToSave_) {
    const auto target = self->saveLocation_.ask(self->window_.dialogParent(), safeFileName(suggested));
    if (!target) {
      webkit_download_cancel(download);
      self->window_.tellPage(kNotSavedEvent, "");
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
    self->window_.showError(notSavedBecause(error.what()));
    webkit_download_cancel(download);
  }
  return TRUE;
}

void Downloads::failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  g_object_set_data(G_OBJECT(download), kFailedMark, GINT_TO_POINTER(1));
  if (const char* destination = webkit_download_get_destination(download)) {
    std::error_code ignored;
    fs::remove(destination, ignored);
  }
  self->window_.tellPage(kNotSavedEvent, "");
  if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    self->window_.showError(notSavedBecause(error->message));
}

void Downloads::finished(WebKitDownload* download, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  if (g_object_get_data(G_OBJECT(download), kFailedMark)) return;
  const char* destination = webkit_download_get_destination(download);
  // A backup holds the whole household: the user's alone, whatever WebKit wrote it with.
  if (destination) restrictToOwner(destination);
  // The page's notice says where the file went.
  GText path(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
  self->window_.tellPage(kSavedEvent, path ? path.get() : (destination ? destination : ""));
}

}  // namespace kolvanto
