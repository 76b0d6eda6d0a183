// The functions that differ on Windows: the data folder from the known folder, paths that are
// not in the ANSI code page, SHA-384 from CNG and the random key.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "data_folder.h"
#include "migrations.h"
#include "test_support.h"
#include "web/web_server.h"

namespace kolvanto::testing {
namespace {

std::filesystem::path roamingAppData() {
  wchar_t* found = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &found), S_OK);
  std::filesystem::path path(found ? found : L"");
  CoTaskMemFree(found);
  return path;
}

TEST(WindowsDataFolder, IsTheRoamingAppDataKnownFolderJoinedWithTheIdentifier) {
  std::filesystem::path roaming = roamingAppData();
  ASSERT_FALSE(roaming.empty());
  EXPECT_EQ(dataFolderPath("mg.test.App"), roaming / L"mg.test.App");
}

// Names a user may well have, outside any single ANSI code page: each must reach the file
// system intact, through SQLite too.
class NonLatinFolder : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(NonLatinFolder, HoldsTheDatabaseUnderItsExactName) {
  TempDir dir;
  std::filesystem::path folder = dir.path() / GetParam() / L"AppData" / L"Roaming" / L"mg.kolvanto.Kolvanto";
  DatabaseService service([&] {
    std::filesystem::create_directories(folder);
    return folder;
  });
  service.registerMigrations(kConnection, bundledMigrations());
  auto call = [&](auto post) { return awaitAnswer(post); };
  BridgeAnswer loaded = call([&](AnswerCallback done) { service.load(kConnection, std::move(done)); });
  ASSERT_TRUE(loaded.ok) << loaded.error;
  BridgeAnswer written = call([&](AnswerCallback done) {
    service.execute(kConnection, "INSERT INTO projects (name) VALUES (?)", ordered_json::array({"Ménage Rabe"}),
                    std::move(done));
  });
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / L"budget_familial.db"));
  EXPECT_GT(std::filesystem::file_size(folder / L"budget_familial.db"), 0u);
  // Nothing was created under a name mangled by a narrow code page.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().wstring(), std::wstring(GetParam()));
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, NonLatinFolder,
                         ::testing::Values(L"Hérilalaina Rakotoarìsoa", L"Зоя Иванова", L"王小明", L"Ñandú ẞ 🏠"));

TEST(WindowsDataFolder, PathTextIsTheUtf8OfWideNames) {
  TempDir dir;
  // The data folder's error texts carry its path as UTF-8, whatever letters it holds.
  std::filesystem::path nested = dir.path() / L"Ràzàka" / L"Миндра" / L"mg.test.App";
  std::error_code error;
  std::filesystem::create_directories(nested, error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(pathText(nested).substr(pathText(dir.path()).size()), "\\Ràzàka\\Миндра\\mg.test.App");
}

struct DigestCase {
  std::string input;
  const char* hex;
};

std::string hexOf(const Sha384& digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

class CngSha384 : public ::testing::TestWithParam<DigestCase> {};

TEST_P(CngSha384, MatchesTheStandardVectors) { EXPECT_EQ(hexOf(sha384(GetParam().input)), GetParam().hex); }

// FIPS 180-2 examples.
INSTANTIATE_TEST_SUITE_P(
    Vectors, CngSha384,
    ::testing::Values(
        DigestCase{"",
                   "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        DigestCase{"abc",
                   "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        DigestCase{
            std::string(1000000, 'a'),
            "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"}));

TEST(WindowsRandomKey, IsSixtyFourHexDigitsAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string key = randomKey();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 50u);
}

// The test program carries the programs' manifest (cmake/windows.cmake): narrow text given to
// Windows, by the C++ library or by a dependency, is then read as UTF-8.
TEST(WindowsManifest, MakesUtf8TheProcessCodePage) { EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)); }

}  // namespace
}  // namespace kolvanto::testing
