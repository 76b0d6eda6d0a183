#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kolvanto {

namespace sqlite {
class Connection;
}

/** One forward-only schema step: several SQL statements, each ended by a semicolon. */
struct Migration {
  std::int64_t version;
  std::string description;
  std::string script;  // checksummed byte for byte
};

/** A refused or failed migration run; what() is the text the page receives. */
class MigrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Sha384 = std::array<unsigned char, 48>;

/** Defined once per platform (src/core/posix, src/win/core). Throws MigrationError. */
Sha384 sha384(std::string_view bytes);

/** The program's migrations, 1 to 3, with the scripts embedded from src/migrations. */
std::vector<Migration> bundledMigrations();

/**
 * Checks the ledger and applies, in ascending version order, each migration it does not
 * hold, each in a transaction of its own. Running it on an up-to-date database checks
 * and changes nothing. Throws MigrationError.
 */
void applyMigrations(sqlite::Connection& connection, std::span<const Migration> migrations);

}  // namespace kolvanto
