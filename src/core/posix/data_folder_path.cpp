/*
 * Finds the per-user configuration folder for an application id: XDG_CONFIG_HOME when it is
 * absolute, else HOME plus ".config"; unset, empty or relative values are skipped.
 */
#include "data_folder.h"

#include <cstdlib>

namespace kolvanto {

namespace {

std::filesystem::path absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  std::filesystem::path path(value);
  // A relative value counts as unset, so the next source is tried.
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path dataFolderPath(std::string_view applicationId) {
  if (auto config = absoluteFromEnvironment("XDG_CONFIG_HOME"); !config.empty()) {
    return config / applicationId;
  }
  if (auto home = absoluteFromEnvironment("HOME"); !home.empty()) {
    return home / ".config" / applicationId;
  }
  throw DataFolderError("cannot determine the data folder: neither XDG_CONFIG_HOME nor HOME names an absolute path");
}

}  // namespace kolvanto
