#include "private_files.h"

namespace kolvanto {

namespace fs = std::filesystem;

// On Windows the data folder lies in the user's profile, whose access list already keeps
// other users out and is inherited by every folder and file made inside it; there are no mode
// bits to tighten.

bool restrictToOwner(const fs::path&) { return true; }

void createPrivateFolder(const fs::path& folder) {
  fs::create_directories(folder);
  if (!fs::is_directory(folder)) {
    throw fs::filesystem_error("cannot create", folder, std::make_error_code(std::errc::not_a_directory));
  }
}

void preparePrivateDatabase(const fs::path&) {}

}  // namespace kolvanto
