#include "data_folder.h"

#include "private_files.h"

#include <string>
#include <system_error>

namespace kolvanto {

std::string pathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path ensureDataFolder(std::string_view applicationId) {
  std::filesystem::path folder = dataFolderPath(applicationId);
  try {
    createPrivateFolder(folder);
  } catch (const std::filesystem::filesystem_error& error) {
    throw DataFolderError("cannot create the data folder " + pathText(folder) + ": " + error.code().message());
  }
  return folder;
}

}  // namespace kolvanto
