/*
 * Applies schema migrations to an SQLite connection and keeps a ledger table of which versions
 * have run and with what checksum. applyMigrations reads the ledger, refuses a partial run or an
 * applied version missing from the given list, then walks the migrations in version order. Each
 * applied one must still match its recorded checksum; each pending one goes through apply, which
 * runs the script and writes its ledger row in one immediate transaction. bundledMigrations turns
 * the embedded scripts into Migration values for this path.
 */
#include "migrations.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "migration_scripts.h"
#include "sqlite.h"

namespace kolvanto {

namespace {

// IF NOT EXISTS lets every run issue it; the version primary key allows one ledger row per
// migration.
constexpr std::string_view kCreateLedger = R"(CREATE TABLE IF NOT EXISTS migration_ledger (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
))";

std::string_view descriptionOf(std::int64_t version) {
  switch (version) {
    case 1:
      return "schéma initial budget familial";
    case 2:
      return "budget simplifié, dépenses réelles et banques";
    case 3:
      return "membres, catégories personnalisées et détails des dépenses";
    case 4:
      return "opérations récurrentes, virements, prêts et objectifs d’épargne";
    default:
      return "";
  }
}

// A script byte for byte as bundled has its checksum from the build; any other is hashed here.
// Start-up then checks the ledger without hashing: the first digest readies OpenSSL, about 1 MiB.
Sha384 checksumOf(const Migration& migration) {
  // Compares the whole script text with each embedded script; only an exact byte match reuses the
  // stored digest.
  for (const EmbeddedScript& bundled : embeddedMigrationScripts()) {
    if (std::string_view(reinterpret_cast<const char*>(bundled.data), bundled.size) == migration.script) {
      Sha384 checksum;
      std::copy_n(bundled.checksum, checksum.size(), checksum.begin());
      return checksum;
    }
  }
  return sha384(migration.script);
}

std::string prefix(std::int64_t version) { return "migration " + std::to_string(version); }

// The script and its ledger row commit together, so a failing script leaves neither behind. The
// row is first written with execution_time -1 and gets the real time only after the commit.
void apply(sqlite::Connection& connection, const Migration& migration) {
  auto started = std::chrono::steady_clock::now();
  try {
    // Whatever is thrown, the transaction's destructor rolls the script back.
    sqlite::Transaction transaction(connection, sqlite::Transaction::Mode::Immediate);
    connection.executeScript(migration.script);
    Sha384 checksum = checksumOf(migration);
    sqlite::Statement insert(connection,
                             "INSERT INTO migration_ledger (version, description, success, checksum, execution_time) "
                             "VALUES (?, ?, TRUE, ?, -1)");
    insert.bindInteger(1, migration.version);
    insert.bindText(2, migration.description);
    insert.bindBlob(3, checksum.data(), checksum.size());
    insert.step();
    transaction.commit();
  } catch (const sqlite::Error& error) {
    // sqlite::Error is rewrapped so the text the page receives names the migration, e.g. "while
    // executing migration 3: ...".
    throw MigrationError("while executing " + prefix(migration.version) + ": " + error.what());
  }
  // Measured after the commit, so the time includes the commit itself.
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  try {
    sqlite::Statement update(connection, "UPDATE migration_ledger SET execution_time = ? WHERE version = ?");
    // At least 1 ns, so a finished migration's row never keeps the -1 written inside the
    // transaction.
    update.bindInteger(1, std::max<std::int64_t>(elapsed.count(), 1));
    update.bindInteger(2, migration.version);
    update.step();
  } catch (const sqlite::Error& error) {
    throw MigrationError("while executing " + prefix(migration.version) + ": " + error.what());
  }
}

}  // namespace

// Keeps the embedded order, which is ascending by version.
std::vector<Migration> bundledMigrations() {
  std::vector<Migration> migrations;
  for (const EmbeddedScript& script : embeddedMigrationScripts()) {
    migrations.push_back(Migration{script.version, std::string(descriptionOf(script.version)),
                                   std::string(reinterpret_cast<const char*>(script.data), script.size)});
  }
  return migrations;
}

void applyMigrations(sqlite::Connection& connection, std::span<const Migration> migrations) {
  std::map<std::int64_t, std::string> applied;  // version -> stored checksum
  try {
    // Created before the ledger is read, so a fresh database reads as having nothing applied.
    connection.execute(kCreateLedger);

    sqlite::Statement partial(connection,
                              "SELECT version FROM migration_ledger WHERE NOT success ORDER BY version LIMIT 1");
    // Any row marked unsuccessful stops the run before anything is checked or applied; the lowest
    // such version is reported.
    if (partial.step()) {
      std::int64_t version = partial.columnInteger(0);
      throw MigrationError(prefix(version) +
                           " is partially applied; its row in migration_ledger must be repaired and removed");
    }

    sqlite::Statement ledger(connection, "SELECT version, checksum FROM migration_ledger ORDER BY version");
    while (ledger.step()) applied.emplace(ledger.columnInteger(0), ledger.columnBlob(1));
  } catch (const sqlite::Error& error) {
    throw MigrationError(error.what());
  }

  // Runs before any migration is applied: a ledger holding 5 against a list of 1 to 4 throws with
  // the database untouched.
  for (const auto& [version, checksum] : applied) {
    bool known = std::any_of(migrations.begin(), migrations.end(),
                             [version = version](const Migration& m) { return m.version == version; });
    if (!known)
      throw MigrationError(prefix(version) + " was previously applied but is missing in the resolved migrations");
  }

  // Pointers are sorted rather than the span, which is read-only; the list may arrive in any
  // order.
  std::vector<const Migration*> ordered;
  for (const Migration& migration : migrations) ordered.push_back(&migration);
  std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->version < b->version; });

  for (const Migration* migration : ordered) {
    // With the ledger holding 1 and 2 and a list of 1 to 4, versions 1 and 2 are only
    // checksum-checked, then 3 and 4 are applied in that order.
    if (auto found = applied.find(migration->version); found != applied.end()) {
      Sha384 checksum = checksumOf(*migration);
      // The stored blob is read back as a string, so it is compared byte for byte against the 48
      // digest bytes.
      if (found->second != std::string_view(reinterpret_cast<const char*>(checksum.data()), checksum.size())) {
        throw MigrationError(prefix(migration->version) + " was previously applied but has been modified");
      }
      continue;
    }
    apply(connection, *migration);
  }
}

}  // namespace kolvanto
