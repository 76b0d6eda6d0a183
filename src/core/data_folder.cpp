#include "data_folder.h"

#include <string>
#include <system_error>

namespace kolvanto {

std::string pathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path ensureDataFolder(std::string_view applicationId) {
  std::filesystem::path folder = dataFolderPath(applicationId);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    throw DataFolderError("cannot create the data folder " + pathText(folder) + ": " + error.message());
  }
  return folder;
}

}  // namespace kolvanto
