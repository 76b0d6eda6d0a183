#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "data_folder.h"
#include "database_service.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

/** Sets (or unsets) an environment variable for one test and puts it back afterwards. */
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolder, PrefersAnAbsoluteXdgConfigHome) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  ScopedEnv home("HOME", "/home/rabe");
  EXPECT_EQ(dataFolderPath("mg.test.App"), dir.path() / "mg.test.App");
}

struct FallbackCase {
  std::optional<std::string> config;
  std::optional<std::string> home;
  std::string expected;  // empty: no folder can be named
};

class DataFolderFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(DataFolderFallback, UsesHomeConfigOrFails) {
  ScopedEnv config("XDG_CONFIG_HOME", GetParam().config);
  ScopedEnv home("HOME", GetParam().home);
  if (GetParam().expected.empty()) {
    try {
      dataFolderPath("mg.test.App");
      FAIL() << "a folder was named";
    } catch (const DataFolderError& error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot determine the data folder: neither XDG_CONFIG_HOME nor HOME names an absolute path");
    }
  } else {
    EXPECT_EQ(dataFolderPath("mg.test.App"), std::filesystem::path(GetParam().expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderFallback,
    ::testing::Values(FallbackCase{std::nullopt, "/home/rabe", "/home/rabe/.config/mg.test.App"},
                      FallbackCase{"", "/home/rabe", "/home/rabe/.config/mg.test.App"},
                      FallbackCase{"relative/config", "/home/rabe", "/home/rabe/.config/mg.test.App"},
                      FallbackCase{std::nullopt, std::nullopt, ""},
                      FallbackCase{"relative", "also/relative", ""}));

TEST(DataFolder, FirstLoadCreatesFolderAndDatabaseUnderXdgConfigHome) {
  TempDir dir;
  std::filesystem::path configHome = dir.path() / "missing" / "config";
  ScopedEnv config("XDG_CONFIG_HOME", configHome.string());

  DatabaseService service;
  service.registerMigrations(kConnection, bundledMigrations());
  std::filesystem::path folder = configHome / KOLVANTO_APP_ID;
  EXPECT_FALSE(std::filesystem::exists(folder));  // nothing happens before the first load

  BridgeAnswer loaded = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "budget_familial.db"));
  EXPECT_TRUE(std::filesystem::exists(folder / "budget_familial.db-wal"));
}

TEST(DataFolder, UncreatableFolderFailsTheLoadWithText) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "not a folder";
  ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "file").string());

  DatabaseService service;
  BridgeAnswer loaded = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
  ASSERT_FALSE(loaded.ok);
  std::string expected = "cannot create the data folder " + (dir.path() / "file" / KOLVANTO_APP_ID).string() + ": ";
  EXPECT_TRUE(loaded.error.starts_with(expected)) << loaded.error;
  EXPECT_GT(loaded.error.size(), expected.size());
}

}  // namespace
}  // namespace kolvanto::testing
