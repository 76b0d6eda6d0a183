#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace kolvanto {

/** The data folder cannot be named or created; what() is the text the page receives. */
class DataFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/**
 * The per-user folder of the database: $XDG_CONFIG_HOME (when set and absolute), else
 * $HOME/.config, joined with the application identifier. Reads the environment on every
 * call; creates nothing. Throws DataFolderError when neither variable gives a usable path.
 */
std::filesystem::path dataFolderPath(std::string_view applicationId);

/** The same folder, created 0700 with any missing parents (each 0700). Throws DataFolderError. */
std::filesystem::path ensureDataFolder(std::string_view applicationId);

}  // namespace kolvanto
