/*
 * Tests the safety copies of the household database, both directly through SafetyCopies and
 * through the bridge commands that make, list and restore them. Each test starts from a loaded
 * database holding three projects named "Famille", then makes copies at fixed UTC moments built by
 * utc(), so copy names and local times can be predicted exactly. A copy's content is checked by
 * opening its file read-only with countIn and textIn, while the live database is read through the
 * fixture's count and rows. Restores are expected to copy the current content first, unless told
 * not to. When a restore is refused for a bad name, a missing or unusable file, or an open
 * transaction, the live data must stay unchanged.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "bridge.h"
#include "safety_copies.h"
#include "sqlite.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

namespace fs = std::filesystem;
using Clock = SafetyCopies::Clock;

/** A moment given in UTC as YYYY-MM-DD HH:MM:SS. */
Clock::time_point utc(const char* text) {
  // Zero-initialised so fields that strptime does not fill stay zero; timegm then reads the parts
  // as UTC whatever the machine's time zone, e.g. "2026-12-15 21:35:12" becomes exactly that
  // moment in UTC.
  std::tm parts{};
  strptime(text, "%Y-%m-%d %H:%M:%S", &parts);
  return Clock::from_time_t(timegm(&parts));
}

// Uses lstat so a symlink reports its own mode, and masks with 07777 to drop the file-type bits,
// so a private file compares equal to 0600.
unsigned modeOf(const fs::path& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// The copy is opened read-only so checking it cannot change it; `table` is pasted into the SQL, so
// it must be a plain table name.
std::int64_t countIn(const fs::path& file, const std::string& table) {
  sqlite::Connection copy = sqlite::Connection::openReadOnly(file);
  sqlite::Statement count(copy, "SELECT COUNT(*) FROM " + table);
  count.step();
  return count.columnInteger(0);
}

// Answers the first column of the first row, or an empty string when the statement yields no row.
std::string textIn(const fs::path& file, const std::string& sql) {
  sqlite::Connection copy = sqlite::Connection::openReadOnly(file);
  sqlite::Statement statement(copy, sql);
  return statement.step() ? statement.columnText(0) : "";
}

/** For root, the immutable flag: nothing may be created in the folder while it holds. */
class UnwritableFolder {
 public:
  // Without root the owner could always give the folder its permissions back.
  explicit UnwritableFolder(fs::path folder) : folder_(std::move(folder)) {
    // The && short-circuits, so without root no ioctl is tried and effective_ stays false.
    effective_ = geteuid() == 0 && setImmutable(true);
  }
  ~UnwritableFolder() {
    // Only a flag this object set is cleared, so the folder can be written and removed again after
    // the test.
    if (effective_) setImmutable(false);
  }
  bool effective() const { return effective_; }

 private:
  // Reads the current inode flags and changes only FS_IMMUTABLE_FL, keeping the others; false if
  // the open or either ioctl fails, e.g. on a file system without such flags.
  bool setImmutable(bool on) {
    int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Reached on every path after a successful open, so the descriptor is never leaked.
    close(fd);
    return done;
  }
  fs::path folder_;
  bool effective_ = false;
};

class SafetyCopiesTest : public ServiceTest {
 protected:
  // A failed load stops the test here; the three projects get ids 1 to 3, and the tests rely on id
  // 1 being "Famille".
  void SetUp() override {
    ASSERT_TRUE(load().ok);
    givenProjects(3);
  }
  void givenProjects(int n) {
    for (int i = 0; i < n; ++i) run("INSERT INTO projects (name) VALUES (?)", ordered_json::array({"Famille"}));
  }
  fs::path folder() const { return dataFolder() / "sauvegardes"; }
  // A new SafetyCopies is built for each call, from the live database file's path.
  SafetyCopies copies() const { return SafetyCopies(databaseFile()); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const SafetyCopy& copy : copies().list()) found.push_back(copy.name);
    return found;
  }
  // "db" is always set to the fixture's connection, overwriting any given value; awaitAnswer
  // blocks until the bridge answers.
  BridgeAnswer call(const std::string& command, ordered_json arguments = ordered_json::object()) {
    arguments["db"] = kConnection;
    return awaitAnswer([&](AnswerCallback done) { bridge_.call(callBody(command, arguments), std::move(done)); });
  }
  // Built on the fixture's own service_, so bridge commands act on the same database that run,
  // count and rows use.
  Bridge bridge_{service_};
};

TEST_F(SafetyCopiesTest, CopyIsNamedAfterItsMadagascarTimeAndHoldsTheDatabase) {
  // 21:35:12 UTC is 00:35:12 of the next day in Antananarivo.
  SafetyCopy copy = copies().make(utc("2026-12-15 21:35:12"));
  // The name carries the Antananarivo date and time, with the time as HHMMSS, and takenAt gives
  // the same moment in ISO form with no zone.
  EXPECT_EQ(copy.name, "budget_familial-2026-12-16-003512.db");
  EXPECT_EQ(copy.takenAt, "2026-12-16T00:35:12");
  fs::path file = folder() / copy.name;
  EXPECT_EQ(copy.size, fs::file_size(file));
  EXPECT_EQ(countIn(file, "projects"), 3);
  EXPECT_EQ(textIn(file, "PRAGMA integrity_check"), "ok");
  // A single private file that opens on its own, in a private folder, and nothing else left.
  EXPECT_EQ(textIn(file, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);
  // Exactly one entry, so no journal, -wal, -shm or .part file is left beside the copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

// 10:00:05 UTC twice gives 13:00:05 local twice; the second copy gets "-2" after the time and
// lists before the first.
TEST_F(SafetyCopiesTest, CopiesOfTheSameSecondGetTheirOwnNamesAndListNewestFirst) {
  copies().make(utc("2026-12-15 10:00:00"));
  copies().make(utc("2026-12-15 10:00:05"));
  copies().make(utc("2026-12-15 10:00:05"));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"budget_familial-2026-12-15-130005-2.db", "budget_familial-2026-12-15-130005.db",
                                      "budget_familial-2026-12-15-130000.db"}));
}

// Twelve copies, from 13:00 to 13:11 local, exceed the ten kept, so 13:00 and 13:01 are removed
// and 13:02 becomes the oldest.
TEST_F(SafetyCopiesTest, KeepsTheTenNewest) {
  for (int minute = 0; minute < 12; ++minute) {
    // Pads the minute to two digits, e.g. 5 becomes "05".
    std::string at = "2026-12-15 10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00";
    copies().make(utc(at.c_str()));
  }
  std::vector<std::string> kept = names();
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front(), "budget_familial-2026-12-15-131100.db");
  EXPECT_EQ(kept.back(), "budget_familial-2026-12-15-130200.db");
  EXPECT_FALSE(fs::exists(folder() / "budget_familial-2026-12-15-130100.db"));
}

TEST_F(SafetyCopiesTest, OtherFilesOfTheFolderAreNeitherListedNorRemoved) {
  fs::create_directories(folder());
  std::ofstream(folder() / "notes.txt") << "à garder";
  std::ofstream(folder() / "budget_familial-2026-12-15-120000.db.part") << "interrompue";
  // Dated an hour back so it counts as an interrupted copy, while the 13:00:00 part file keeps its
  // fresh time and counts as one under way.
  fs::last_write_time(folder() / "budget_familial-2026-12-15-120000.db.part",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Another copy of the program writing the very name this copy would take.
  std::ofstream(folder() / "budget_familial-2026-12-15-130000.db.part") << "en cours";
  // Eleven copies one second apart, 13:00:00 to 13:00:10 local, again exceed ten, so the oldest
  // one listed is 13:00:01.
  for (int i = 0; i < 11; ++i) copies().make(utc("2026-12-15 10:00:00") + std::chrono::seconds(i));
  EXPECT_EQ(names().size(), 10u);
  EXPECT_EQ(names().back(), "budget_familial-2026-12-15-130001.db");
  EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
  // A copy cut short by a crash is cleared away by the next one; one under way is left alone.
  EXPECT_FALSE(fs::exists(folder() / "budget_familial-2026-12-15-120000.db.part"));
  EXPECT_TRUE(fs::exists(folder() / "budget_familial-2026-12-15-130000.db.part"));
}

TEST_F(SafetyCopiesTest, DailyCopyIsMadeOncePerMadagascarDay) {
  // makeDaily answers whether it made a copy: 05:00 UTC is 08:00 on the 15th in Antananarivo, so
  // the first call makes one and the second, still on the 15th there, does not.
  EXPECT_TRUE(copies().makeDaily(utc("2026-12-15 05:00:00")));
  EXPECT_FALSE(copies().makeDaily(utc("2026-12-15 20:59:59")));  // 23:59:59 in Antananarivo
  EXPECT_TRUE(copies().makeDaily(utc("2026-12-15 21:00:00")));   // midnight there
  EXPECT_EQ(names().size(), 2u);
}

// BEGIN IMMEDIATE holds an uncommitted insert and rename while the copy is taken; the copy must
// show the three committed rows, and the live database shows four once the writer commits.
TEST_F(SafetyCopiesTest, CopyHoldsOnlyWhatWasCommitted) {
  sqlite::Connection writer(databaseFile());
  writer.execute("BEGIN IMMEDIATE");
  writer.execute("INSERT INTO projects (name) VALUES ('pas encore')");
  writer.execute("UPDATE projects SET name='changé' WHERE id=1");
  SafetyCopy copy = copies().make(utc("2026-12-15 10:00:00"));
  writer.execute("COMMIT");
  fs::path file = folder() / copy.name;
  EXPECT_EQ(countIn(file, "projects"), 3);
  EXPECT_EQ(textIn(file, "SELECT name FROM projects WHERE id=1"), "Famille");
  EXPECT_EQ(textIn(file, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(count("projects"), 4);
}

// Before the restore the live database has five projects and id 1 renamed; the restore must bring
// back three and "Famille".
TEST_F(SafetyCopiesTest, RestoreReplacesTheContentAfterCopyingItFirst) {
  SafetyCopy earlier = copies().make(utc("2026-12-15 10:00:00"));
  givenProjects(2);
  run("UPDATE projects SET name='Renommé' WHERE id=1");

  BridgeAnswer restored = call("db_restore_safety_copy", {{"name", earlier.name}});
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_EQ(count("projects"), 3);
  EXPECT_EQ(rows("SELECT name FROM projects WHERE id=1")[0]["name"], "Famille");
  EXPECT_EQ(rows("PRAGMA integrity_check")[0]["integrity_check"], "ok");
  // The copy's own journal mode does not come with it.
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");

  // The content the restore replaced is the newest copy.
  std::vector<SafetyCopy> now = copies().list();
  // The earlier copy plus the one the restore made of the content it replaced.
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(countIn(folder() / now.front().name, "projects"), 5);
  EXPECT_EQ(textIn(folder() / now.front().name, "SELECT name FROM projects WHERE id=1"), "Renommé");
}

// The restore's own safety copy makes eleven and only ten are kept; three restored projects show
// the oldest copy was still read, and the newest copy holds the four replaced.
TEST_F(SafetyCopiesTest, RestoringTheOldestOfTenKeepsTheCopyMadeBeforeIt) {
  for (int i = 0; i < 10; ++i) copies().make(utc("2020-01-01 10:00:00") + std::chrono::seconds(i));
  std::string oldest = names().back();
  givenProjects(1);
  ASSERT_TRUE(call("db_restore_safety_copy", {{"name", oldest}}).ok);
  EXPECT_EQ(count("projects"), 3);
  std::vector<SafetyCopy> kept = copies().list();
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(countIn(folder() / kept.front().name, "projects"), 4);
}

TEST_F(SafetyCopiesTest, RestoreWithoutSafetyCopyMakesNone) {
  SafetyCopy earlier = copies().make(utc("2026-12-15 10:00:00"));
  givenProjects(1);
  // With withoutSafetyCopy set, the folder must still hold only the earlier copy.
  ASSERT_TRUE(call("db_restore_safety_copy", {{"name", earlier.name}, {"withoutSafetyCopy", true}}).ok);
  EXPECT_EQ(count("projects"), 3);
  EXPECT_EQ(names(), std::vector<std::string>{earlier.name});
}

/** Writes a database file under a copy's name, made by `build` on a fresh connection. */
void givenCopyFile(const fs::path& file, const std::string& script) {
  fs::create_directories(file.parent_path());
  sqlite::Connection made(file);
  made.executeScript(script);
}

struct RefusedRestoreCase {
  const char* name;
  const char* script;  // builds the file under the copy's name; empty: no file at all
  const char* error;   // the start of the answer's text
};

// Each case is a RefusedRestoreCase; the fixture still has its three projects when the restore is
// tried.
class RefusedRestore : public SafetyCopiesTest, public ::testing::WithParamInterface<RefusedRestoreCase> {};

TEST_P(RefusedRestore, ChangesNothing) {
  const std::string name = "budget_familial-2026-12-15-130000.db";
  // An empty script's first char is the terminating zero, so no file is written and the copy is
  // missing.
  if (*GetParam().script) givenCopyFile(folder() / name, GetParam().script);
  BridgeAnswer refused = call("db_restore_safety_copy", {{"name", name}});
  EXPECT_FALSE(refused.ok);
  // Only the start of the error text is compared, since the rest can vary.
  EXPECT_TRUE(refused.error.starts_with(GetParam().error)) << refused.error;
  EXPECT_EQ(count("projects"), 3);
  EXPECT_EQ(rows("PRAGMA integrity_check")[0]["integrity_check"], "ok");
}

// Cases: no file at all, a database without the household tables, and a copy whose page size
// differs from the live one.
INSTANTIATE_TEST_SUITE_P(
    Copies, RefusedRestore,
    ::testing::Values(RefusedRestoreCase{"Missing", "", "no safety copy is named"},
                      RefusedRestoreCase{"NotAHouseholdsDatabase", "CREATE TABLE other (x);", "the safety copy"},
                      // SQLite cannot copy pages of another size into a database in write-ahead-log mode:
                      // the copy fails after it has begun, and the live content stays as it was.
                      RefusedRestoreCase{
                          "OtherPageSize",
                          "PRAGMA page_size=8192; CREATE TABLE projects (id INTEGER PRIMARY KEY, name TEXT); "
                          "INSERT INTO projects (name) VALUES ('x');",
                          "error returned from database: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafetyCopiesTest, DamagedCopyIsRefused) {
  SafetyCopy copy = copies().make(utc("2026-12-15 10:00:00"));
  fs::path file = folder() / copy.name;
  {
    // Every page after the first, where the tables' rows live, overwritten.
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    // Writing from offset 4096 keeps the first 4096 bytes intact and fills every byte after them
    // with 0x5a.
    bytes.seekp(4096);
    std::string garbage(fs::file_size(file) - 4096, '\x5a');
    bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  // A fourth project shows afterwards that no restore took place, since the copy holds three.
  givenProjects(1);
  BridgeAnswer refused = call("db_restore_safety_copy", {{"name", copy.name}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(count("projects"), 4);
}

// BEGIN through run opens a transaction on the service's connection; the restore is refused with
// exact text, and the insert inside it survives the COMMIT.
TEST_F(SafetyCopiesTest, RestoreWaitsForNoTransaction) {
  SafetyCopy copy = copies().make(utc("2026-12-15 10:00:00"));
  run("BEGIN");
  givenProjects(1);
  BridgeAnswer refused = call("db_restore_safety_copy", {{"name", copy.name}});
  EXPECT_EQ(refused.error, "a transaction is under way; restore once it has ended");
  run("COMMIT");
  EXPECT_EQ(count("projects"), 4);
}

class BadCopyName : public SafetyCopiesTest, public ::testing::WithParamInterface<const char*> {};

// The decoy sits in the data folder, and the copy made at 13:00:00 local sits in the folder, so
// paths such as "../…" or "sauvegardes/…" reach real files.
TEST_P(BadCopyName, IsRefusedBeforeAnyFileIsTouched) {
  // A file under that path exists, so only the name check can refuse it.
  std::ofstream(dataFolder() / "budget_familial-2026-12-15-130000.db") << "x";
  copies().make(utc("2026-12-15 10:00:00"));
  BridgeAnswer refused = call("db_restore_safety_copy", {{"name", GetParam()}});
  EXPECT_EQ(refused.error, std::string("not the name of a safety copy: ") + GetParam());
  EXPECT_EQ(count("projects"), 3);
  // pathOf throws std::invalid_argument for the same names the bridge refuses.
  EXPECT_THROW(copies().pathOf(GetParam()), std::invalid_argument);
}

// Path tricks, an absolute path, a wrong prefix, month 13, hour 24, suffixes "-1" and "-02" (real
// suffixes look like "-2"), a .part name, five or seven time digits, and the empty name.
INSTANTIATE_TEST_SUITE_P(
    Names, BadCopyName,
    ::testing::Values("../budget_familial-2026-12-15-130000.db", "budget_familial.db", "/etc/passwd",
                      "budget_familial-2026-12-15-130000.db/..", "sauvegardes/budget_familial-2026-12-15-130000.db",
                      "autre-2026-12-15-130000.db", "budget_familial-2026-13-15-130000.db",
                      "budget_familial-2026-12-15-240000.db", "budget_familial-2026-12-15-130000-1.db",
                      "budget_familial-2026-12-15-130000-02.db", "budget_familial-2026-12-15-130000.db.part",
                      "budget_familial-2026-12-15-13000.db", "budget_familial-2026-12-15-1300000.db", ""));

// db_safety_copy uses the current time, so db_daily_safety_copy then answers null because that
// local day already has a copy.
TEST_F(SafetyCopiesTest, BridgeListsCopiesNewestFirst) {
  ASSERT_TRUE(call("db_safety_copy").ok);
  BridgeAnswer daily = call("db_daily_safety_copy");
  ASSERT_TRUE(daily.ok) << daily.error;
  EXPECT_TRUE(daily.result.is_null());  // today has its copy already
  BridgeAnswer listed = call("db_list_safety_copies");
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.result.size(), 1u);
  const ordered_json& only = listed.result[0];
  EXPECT_EQ(only["name"], names().front());
  EXPECT_EQ(only["size"], fs::file_size(folder() / names().front()));
  // 19 characters is the length of YYYY-MM-DDTHH:MM:SS.
  EXPECT_EQ(only["takenAt"].get<std::string>().size(), 19u);
}

TEST_F(SafetyCopiesTest, NothingToListBeforeTheFirstCopy) {
  BridgeAnswer listed = call("db_list_safety_copies");
  ASSERT_TRUE(listed.ok);
  // An empty array, not an error, when no copy has been made yet.
  EXPECT_EQ(listed.result, ordered_json::array());
}

TEST_F(SafetyCopiesTest, CopiesOfADatabaseNotLoadedAreRefused) {
  BridgeAnswer refused = awaitAnswer([&](AnswerCallback done) {
    // Raw JSON names another database, so the fixture's "db" argument is not added.
    bridge_.call(R"({"cmd":"db_safety_copy","args":{"db":"sqlite:autre.db"}})", std::move(done));
  });
  EXPECT_EQ(refused.error, "database sqlite:autre.db not loaded");
}

// A regular file at the folder's path is refused, and so is a symlink to a real folder; the live
// database still takes a fourth project.
TEST_F(SafetyCopiesTest, AFolderInTheWayIsReportedAndTheWorkGoesOn) {
  std::ofstream(folder()) << "un fichier à la place du dossier";
  BridgeAnswer refused = call("db_safety_copy");
  EXPECT_EQ(refused.error, "safety copy failed: " + folder().string() + " is not a folder");
  fs::remove(folder());
  fs::create_directory_symlink(dir_.path(), folder());
  EXPECT_EQ(call("db_safety_copy").error, "safety copy failed: " + folder().string() + " is not a folder");
  givenProjects(1);
  EXPECT_EQ(count("projects"), 4);
}

TEST_F(SafetyCopiesTest, AnUnwritableFolderIsReportedAndLeavesNothingBehind) {
  SafetyCopy earlier = copies().make(utc("2026-12-15 10:00:00"));
  {
    // Scoped so the immutable flag is cleared before the folder is listed and later cleaned up.
    UnwritableFolder unwritable(folder());
    if (!unwritable.effective()) GTEST_SKIP() << "this file system cannot make the folder immutable";
    BridgeAnswer refused = call("db_safety_copy");
    EXPECT_TRUE(refused.error.starts_with("safety copy failed: cannot create ")) << refused.error;
    // A restore that needs its copy first changes nothing either.
    givenProjects(1);
    BridgeAnswer restore = call("db_restore_safety_copy", {{"name", earlier.name}});
    // The restore needs a safety copy first, so it fails with the copy's error and the fourth
    // project stays.
    EXPECT_TRUE(restore.error.starts_with("safety copy failed: ")) << restore.error;
    EXPECT_EQ(count("projects"), 4);
  }
  EXPECT_EQ(names(), std::vector<std::string>{earlier.name});
  // Only the earlier copy remains, so the failed attempts left no part file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kolvanto::testing
