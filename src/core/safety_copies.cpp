#include "safety_copies.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

#include "copy_files.h"
#include "sqlite.h"

namespace kolvanto {

namespace fs = std::filesystem;

namespace {

// Madagascar keeps East Africa Time, UTC+3, with no summer time.
constexpr auto kMadagascarOffset = std::chrono::hours(3);
constexpr int kMaxSerial = 999;
constexpr std::string_view kPartSuffix = ".part";

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

struct ParsedName {
  std::string takenAt;
  int serial = 1;
};

// <stem>-YYYY-MM-DD-HHMMSS.db, or with -N (2 to 999) before ".db" for a second copy in the
// same second. Nothing else is a copy's name, so no name can reach outside the folder.
std::optional<ParsedName> parseName(std::string_view stem, std::string_view name) {
  if (name.size() <= stem.size() || name.substr(0, stem.size()) != stem || name[stem.size()] != '-') return {};
  std::string_view rest = name.substr(stem.size() + 1);
  if (!rest.ends_with(".db")) return {};
  rest.remove_suffix(3);
  if (rest.size() < 17 || rest[4] != '-' || rest[7] != '-' || rest[10] != '-') return {};
  std::string_view year = rest.substr(0, 4);
  std::string_view month = rest.substr(5, 2);
  std::string_view day = rest.substr(8, 2);
  std::string_view time = rest.substr(11, 6);
  if (!allDigits(year) || !allDigits(month) || !allDigits(day) || !allDigits(time)) return {};
  if (number(month) < 1 || number(month) > 12 || number(day) < 1 || number(day) > 31) return {};
  if (number(time.substr(0, 2)) > 23 || number(time.substr(2, 2)) > 59 || number(time.substr(4, 2)) > 59) return {};
  ParsedName parsed;
  if (rest.size() > 17) {
    std::string_view serial = rest.substr(18);
    if (rest[17] != '-' || serial.size() > 3 || !allDigits(serial) || serial[0] == '0') return {};
    parsed.serial = number(serial);
    if (parsed.serial < 2) return {};
  }
  parsed.takenAt = std::string(year) + "-" + std::string(month) + "-" + std::string(day) + "T" +
                   std::string(time.substr(0, 2)) + ":" + std::string(time.substr(2, 2)) + ":" +
                   std::string(time.substr(4, 2));
  return parsed;
}

std::string copyName(const std::string& stem, const std::string& takenAt, int serial) {
  // takenAt: YYYY-MM-DDTHH:MM:SS
  std::string name = stem;
  name.append("-").append(takenAt, 0, 10).append("-");
  name.append(takenAt, 11, 2).append(takenAt, 14, 2).append(takenAt, 17, 2);
  if (serial > 1) name.append("-").append(std::to_string(serial));
  return name.append(".db");
}

// A copy cut short by a crash leaves its temporary file behind; it is never a copy. One still
// being written by another copy of the program on the same folder is younger than this.
constexpr auto kUnfinishedAfter = std::chrono::minutes(10);

void removeUnfinished(const fs::path& folder, const std::string& stem) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(stem + "-") || !(name.ends_with(kPartSuffix) || name.ends_with(".part-journal"))) continue;
    std::error_code ignored;
    auto written = fs::last_write_time(entry.path(), ignored);
    if (!ignored && fs::file_time_type::clock::now() - written > kUnfinishedAfter) fs::remove(entry.path(), ignored);
  }
}

}  // namespace

SafetyCopyError::SafetyCopyError(const std::string& reason) : std::runtime_error(kSafetyCopyFailed + reason) {}

std::string madagascarTimestamp(std::chrono::system_clock::time_point moment) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(moment + kMadagascarOffset);
  std::tm parts = utcParts(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

SafetyCopies::SafetyCopies(fs::path database) : database_(std::move(database)), stem_(database_.stem().string()) {}

fs::path SafetyCopies::folder() const { return database_.parent_path() / "sauvegardes"; }

fs::path SafetyCopies::pathOf(const std::string& name) const {
  if (!parseName(stem_, name)) throw std::invalid_argument("not the name of a safety copy: " + name);
  return folder() / name;
}

std::vector<SafetyCopy> SafetyCopies::list() const {
  std::vector<std::pair<SafetyCopy, int>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder(), error)) {
    std::string name = entry.path().filename().string();
    auto parsed = parseName(stem_, name);
    std::error_code statusError;
    if (!parsed || !fs::is_regular_file(entry.symlink_status(statusError))) continue;
    std::uintmax_t size = fs::file_size(entry.path(), statusError);
    if (statusError) continue;
    found.emplace_back(SafetyCopy{name, parsed->takenAt, size}, parsed->serial);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.takenAt != b.first.takenAt) return a.first.takenAt > b.first.takenAt;
    return a.second > b.second;
  });
  std::vector<SafetyCopy> copies;
  copies.reserve(found.size());
  for (auto& [copy, serial] : found) copies.push_back(std::move(copy));
  return copies;
}

void SafetyCopies::keepNewest() const {
  std::vector<SafetyCopy> copies = list();
  for (std::size_t i = kKept; i < copies.size(); ++i) {
    std::error_code ignored;
    fs::remove(folder() / copies[i].name, ignored);
  }
}

SafetyCopy SafetyCopies::writeCopy(Clock::time_point now) {
  fs::path folder = this->folder();
  ensurePrivateCopyFolder(folder);
  removeUnfinished(folder, stem_);

  std::string takenAt = madagascarTimestamp(now);
  std::string name;
  fs::path finished;
  fs::path part;
  for (int serial = 1;; ++serial) {
    if (serial > kMaxSerial) throw SafetyCopyError("too many copies in the same second");
    name = copyName(stem_, takenAt, serial);
    finished = folder / name;
    part = folder / (name + std::string(kPartSuffix));
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(finished, ignored))) continue;
    // Made here with the owner's permissions only; SQLite keeps them and gives its journal the
    // same. A name taken meanwhile (another copy of the program) moves on to the next one.
    if (createPrivateFileOnce(part)) break;
  }
  try {
    {
      // A connection of its own reads the last committed state, whatever the page's
      // connection has under way.
      sqlite::Connection source(database_);
      source.setBusyTimeout(5000);
      sqlite::Connection destination(part);
      // Synced once, whole, before it takes its name: SQLite's own syncs of the unfinished file
      // would only add waits.
      destination.execute("PRAGMA synchronous=OFF");
      sqlite::copyDatabase(source, destination);
      // The copy is a single file that opens read-only without a write-ahead log beside it.
      destination.execute("PRAGMA journal_mode=DELETE");
    }
    syncFile(part);
    renameDurably(part, finished);
  } catch (const std::exception& error) {
    std::error_code ignored;
    fs::remove(part, ignored);
    fs::remove(fs::path(part.string() + "-journal"), ignored);
    if (dynamic_cast<const SafetyCopyError*>(&error)) throw;
    throw SafetyCopyError(error.what());
  }
  std::error_code ignored;
  return SafetyCopy{name, takenAt, fs::file_size(finished, ignored)};
}

SafetyCopy SafetyCopies::make(Clock::time_point now) {
  SafetyCopy copy = writeCopy(now);
  keepNewest();
  return copy;
}

std::optional<SafetyCopy> SafetyCopies::makeDaily(Clock::time_point now) {
  std::vector<SafetyCopy> copies = list();
  std::string today = madagascarTimestamp(now).substr(0, 10);
  if (!copies.empty() && copies.front().takenAt.substr(0, 10) == today) return std::nullopt;
  return make(now);
}

void SafetyCopies::restore(sqlite::Connection& live, const std::string& name, bool withoutSafetyCopy,
                           Clock::time_point now) {
  fs::path file = pathOf(name);
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) {
    throw std::invalid_argument("no safety copy is named " + name);
  }
  // Replacing the content under a transaction of the page would mix the two.
  if (!live.autocommit()) throw std::runtime_error("a transaction is under way; restore once it has ended");

  sqlite::Connection copy = sqlite::Connection::openReadOnly(file);
  {
    sqlite::Statement check(copy, "PRAGMA quick_check");
    std::string verdict = check.step() ? check.columnText(0) : "";
    if (verdict != "ok") throw std::runtime_error("the safety copy " + name + " is damaged: " + verdict);
    sqlite::Statement tables(copy, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='projects'");
    if (!tables.step()) throw std::runtime_error("the safety copy " + name + " holds no household's data");
  }
  if (!withoutSafetyCopy) writeCopy(now);
  sqlite::copyDatabase(copy, live);
  // Only now, so that the copy just read could not be the one to go.
  keepNewest();
}

}  // namespace kolvanto
