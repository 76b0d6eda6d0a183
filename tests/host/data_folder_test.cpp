/*
 * Tests how the data folder is chosen and made private. dataFolderPath is checked directly against
 * combinations of XDG_CONFIG_HOME and HOME, set per test through ScopedEnv: an absolute
 * XDG_CONFIG_HOME wins, otherwise HOME plus .config, otherwise a DataFolderError. The other tests
 * load a DatabaseService and inspect what it leaves on disk: the folder and its missing parents
 * are made on the first load, and a failure to create them comes back as answer text. Under umask
 * 022 the folders are expected to end up 0700 and the database files 0600, including files found
 * looser on a later load.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "data_folder.h"
#include "database_service.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

/** Sets (or unsets) an environment variable for one test and puts it back afterwards. */
class ScopedEnv {
 public:
  // old_ is read before any change, so the destructor can restore the variable exactly, or unset
  // it if it was absent.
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
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolder, PrefersAnAbsoluteXdgConfigHome) {
  TempDir dir;
  // HOME is set too, to show that the absolute XDG_CONFIG_HOME takes priority over it.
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
  // An empty expected path means the call must throw DataFolderError with this exact text;
  // returning normally fails the test.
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

// Unset, empty and relative XDG_CONFIG_HOME all fall back to HOME plus .config; with HOME also
// unset or relative, no folder can be named.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderFallback,
    ::testing::Values(FallbackCase{std::nullopt, "/home/rabe", "/home/rabe/.config/mg.test.App"},
                      FallbackCase{"", "/home/rabe", "/home/rabe/.config/mg.test.App"},
                      FallbackCase{"relative/config", "/home/rabe", "/home/rabe/.config/mg.test.App"},
                      FallbackCase{std::nullopt, std::nullopt, ""}, FallbackCase{"relative", "also/relative", ""}));

TEST(DataFolder, FirstLoadCreatesFolderAndDatabaseUnderXdgConfigHome) {
  TempDir dir;
  // Two levels below the temp folder are missing, so the load must create the parents as well as
  // the app folder.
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
  // A -wal file is expected beside the database after the first load.
  EXPECT_TRUE(std::filesystem::exists(folder / "budget_familial.db-wal"));
}

TEST(DataFolder, UncreatableFolderFailsTheLoadWithText) {
  TempDir dir;
  // A regular file stands where the config folder should be, so creating the app folder below it
  // must fail.
  std::ofstream(dir.path() / "file") << "not a folder";
  ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "file").string());

  DatabaseService service;
  BridgeAnswer loaded = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
  ASSERT_FALSE(loaded.ok);
  std::string expected = "cannot create the data folder " + (dir.path() / "file" / KOLVANTO_APP_ID).string() + ": ";
  EXPECT_TRUE(loaded.error.starts_with(expected)) << loaded.error;
  // After the path and the colon, some reason text must follow.
  EXPECT_GT(loaded.error.size(), expected.size());
}

/** The permission bits of a file or folder. */
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

/** Runs with the usual umask 022, whatever the test runner had. */
class UsualUmask {
 public:
  // umask returns the previous mask, which is kept so the destructor can restore it.
  UsualUmask() : old_(::umask(022)) {}
  ~UsualUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateFiles, FolderAndDatabaseFilesAreTheUsersAlone) {
  // Under umask 022, new folders would get 0755 and files 0644, so the 0700 and 0600 checks below
  // show that the program sets these modes itself.
  UsualUmask umask;
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "home");
  // The parent is set to 0755 to check that the program tightens only the folders it creates, not
  // this one.
  std::filesystem::permissions(dir.path() / "home", std::filesystem::perms(0755));
  std::filesystem::path configHome = dir.path() / "home" / "config";  // missing: made by the program
  ScopedEnv config("XDG_CONFIG_HOME", configHome.string());

  DatabaseService service;
  service.registerMigrations(kConnection, bundledMigrations());
  BridgeAnswer loaded = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
  ASSERT_TRUE(loaded.ok) << loaded.error;
  // A write follows the load before the three database files are checked below.
  awaitAnswer([&](AnswerCallback done) {
    service.execute(kConnection, "INSERT INTO projects (name) VALUES ('Famille')", ordered_json::array(), done);
  });

  std::filesystem::path folder = configHome / KOLVANTO_APP_ID;
  EXPECT_EQ(modeOf(dir.path() / "home"), 0755u);  // the user's own folder is left alone
  EXPECT_EQ(modeOf(configHome), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  for (const char* name : {"budget_familial.db", "budget_familial.db-wal", "budget_familial.db-shm"}) {
    ASSERT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_EQ(modeOf(folder / name), 0600u) << name;
  }
}

TEST(PrivateFiles, FilesLeftReadableByAnEarlierVersionAreTightenedOnLoad) {
  UsualUmask umask;
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  std::filesystem::path folder = dir.path() / KOLVANTO_APP_ID;
  {
    DatabaseService service;
    service.registerMigrations(kConnection, bundledMigrations());
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
  }
  // The folder and database are loosened to the modes umask 022 would give; the second load must
  // tighten them back to 0700 and 0600, and the -wal file as well.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::filesystem::permissions(folder / "budget_familial.db", std::filesystem::perms(0644));

  DatabaseService service;
  service.registerMigrations(kConnection, bundledMigrations());
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "budget_familial.db"), 0600u);
  EXPECT_EQ(modeOf(folder / "budget_familial.db-wal"), 0600u);
}

}  // namespace
}  // namespace kolvanto::testing
