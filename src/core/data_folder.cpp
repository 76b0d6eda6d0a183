/*
 * Works out the per-user data folder from the environment and creates it for its owner alone,
 * turning any failure into a DataFolderError.
 */
#include "data_folder.h"

#include "private_files.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kolvanto {

namespace {

// An unset, empty or relative variable gives an empty path, which the caller reads as unusable;
// HOME=home/x, for example, is refused.
std::filesystem::path absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path dataFolderPath(std::string_view applicationId) {
  // XDG_CONFIG_HOME wins whenever it is absolute, even when HOME is set too.
  if (auto config = absoluteFromEnvironment("XDG_CONFIG_HOME"); !config.empty()) {
    return config / applicationId;
  }
  if (auto home = absoluteFromEnvironment("HOME"); !home.empty()) {
    return home / ".config" / applicationId;
  }
  throw DataFolderError(
      "cannot determine the data folder: neither XDG_CONFIG_HOME nor HOME names an absolute path");
}

std::filesystem::path ensureDataFolder(std::string_view applicationId) {
  std::filesystem::path folder = dataFolderPath(applicationId);
  try {
    createPrivateFolder(folder);
  } catch (const std::filesystem::filesystem_error& error) {
    throw DataFolderError("cannot create the data folder " + folder.string() + ": " + error.code().message());
  }
  return folder;
}

}  // namespace kolvanto
