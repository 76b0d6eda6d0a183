#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kolvanto {

/** The data folder cannot be named or created; what() is the text the page receives. */
class DataFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/**
 * The per-user folder of the database, defined once per platform; creates nothing.
 * Linux (src/core/posix): $XDG_CONFIG_HOME (when set and absolute), else $HOME/.config,
 * joined with the application identifier; reads the environment on every call and throws
 * DataFolderError when neither variable gives a usable path.
 * Windows (src/win/core): the user's roaming application-data known folder joined with the
 * application identifier; throws DataFolderError when Windows names no such folder.
 */
std::filesystem::path dataFolderPath(std::string_view applicationId);

/** A path as UTF-8 text, whatever the platform's own path encoding (UTF-16 on Windows). */
std::string pathText(const std::filesystem::path& path);

/**
 * The same folder, created with any missing parents, private to the user (on Linux each made
 * 0700; on Windows the profile's access list). Throws DataFolderError.
 */
std::filesystem::path ensureDataFolder(std::string_view applicationId);

}  // namespace kolvanto
