#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolvanto {

namespace sqlite {
class Connection;
}

/** A copy that could not be made; what() starts with kSafetyCopyFailed. */
class SafetyCopyError : public std::runtime_error {
 public:
  explicit SafetyCopyError(const std::string& reason);
};

/** The page recognises a copy that failed (rather than a restore) by this opening. */
inline constexpr const char* kSafetyCopyFailed = "safety copy failed: ";

/** One file of the copies folder. */
struct SafetyCopy {
  std::string name;     // budget_familial-2026-12-15-193512.db
  std::string takenAt;  // 2026-12-15T19:35:12, Madagascar time, read from the name
  std::uintmax_t size = 0;
};

/**
 * Whole copies of one database file, kept in the folder "sauvegardes" beside it. The
 * household's day is Madagascar's (UTC+3 all year), as everywhere in the page, so a copy's
 * name and "today" do not depend on the time zone the machine happens to be set to.
 *
 * A copy is read through a connection of its own, so it holds only what was committed, and
 * written under a temporary name that is renamed once the file is complete and synced: the
 * folder never holds half a copy under a copy's name.
 */
class SafetyCopies {
 public:
  static constexpr std::size_t kKept = 10;
  using Clock = std::chrono::system_clock;

  /** `database` is the live file, e.g. <data folder>/budget_familial.db. */
  explicit SafetyCopies(std::filesystem::path database);

  std::filesystem::path folder() const;

  /** The copies, newest first. A folder not made yet holds none. */
  std::vector<SafetyCopy> list() const;

  /** Copies the committed content of the database file; keeps the kKept newest. Throws SafetyCopyError. */
  SafetyCopy make(Clock::time_point now = Clock::now());

  /** The first copy of the household's day; nothing when that day has one already. */
  std::optional<SafetyCopy> makeDaily(Clock::time_point now = Clock::now());

  /**
   * Replaces the whole content of `live` (a connection to the database file) with the copy
   * named `name`, in one write transaction. Unless `withoutSafetyCopy`, the current content is
   * copied first; a failure of that copy (SafetyCopyError) changes nothing.
   * Throws std::invalid_argument for a name that is not one of the copies.
   */
  void restore(sqlite::Connection& live, const std::string& name, bool withoutSafetyCopy,
               Clock::time_point now = Clock::now());

  /** The copy's path; std::invalid_argument unless `name` is a copy's name of this database. */
  std::filesystem::path pathOf(const std::string& name) const;

 private:
  SafetyCopy writeCopy(Clock::time_point now);
  void keepNewest() const;
  std::filesystem::path database_;
  std::string stem_;
};

/** "2026-12-15T19:35:12": the moment in Madagascar's time. */
std::string madagascarTimestamp(std::chrono::system_clock::time_point moment);

}  // namespace kolvanto
