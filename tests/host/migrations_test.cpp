/*
 * Checks the schema migrations. The bundled scripts, on disk and embedded, must keep their pinned
 * SHA-384 checksums, and loading through the service records them in migration_ledger and carries
 * version 1 rows over. applyMigrations must refuse a ledger that does not match the program, and
 * the final schema's foreign keys must delete or block rows as expected. Some tests build an older
 * file with sqlite::Connection and upTo() and then load it through ServiceTest; others apply
 * migrations on an in-memory connection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "migration_scripts.h"
#include "migrations.h"
#include "sqlite.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

std::string hex(const Sha384& digest) {
  std::ostringstream out;
  // Two lower-case hex digits per byte. setw applies to one output only, so it is set for each
  // byte, while hex and the fill persist; a 48-byte digest gives 96 characters.
  for (unsigned char byte : digest) out << std::hex << std::setw(2) << std::setfill('0') << int(byte);
  return out.str();
}

std::string readFile(const std::filesystem::path& path) {
  // Binary mode reads the bytes unaltered, since the checksum covers exact bytes.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<Migration> upTo(std::int64_t version) {
  std::vector<Migration> all = bundledMigrations();
  // Keeps the migrations up to and including version, e.g. upTo(1) keeps the first alone.
  std::erase_if(all, [&](const Migration& m) { return m.version > version; });
  return all;
}

/** Builds a database file as version 1 alone left it, then lets the caller add legacy rows. */
void givenVersionOneDatabase(const std::filesystem::path& file, const std::string& legacyRows) {
  std::filesystem::create_directories(file.parent_path());
  sqlite::Connection connection(file);
  connection.execute("PRAGMA foreign_keys = ON");
  applyMigrations(connection, upTo(1));
  // The rows are added after migration 1 alone, so the next load must carry them over through
  // migrations 2 to 4.
  connection.executeScript(legacyRows);
}

// --- The scripts are frozen: databases in the field hold these checksums. ---

struct PinnedScript {
  const char* file;
  const char* sha384;
};

class ScriptChecksum : public ::testing::TestWithParam<PinnedScript> {};

TEST_P(ScriptChecksum, ScriptFileAndEmbeddedBytesKeepTheirChecksum) {
  const PinnedScript& pinned = GetParam();
  // KOLVANTO_SOURCE_DIR points at the scripts in the source tree, so any edit to a pinned script
  // file fails here.
  std::string onDisk = readFile(std::filesystem::path(KOLVANTO_SOURCE_DIR) / "src/migrations" / pinned.file);
  EXPECT_EQ(hex(sha384(onDisk)), pinned.sha384);

  bool embedded = false;
  for (const EmbeddedScript& script : embeddedMigrationScripts()) {
    if (script.fileName == pinned.file) {
      embedded = true;
      // The embedded bytes must equal the file byte for byte.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(script.data), script.size), onDisk);
      Sha384 builtIn;
      // The build-time checksum is copied into a Sha384 of its size, 48 bytes, so hex() can print
      // it.
      std::copy_n(script.checksum, builtIn.size(), builtIn.begin());
      EXPECT_EQ(hex(builtIn), pinned.sha384) << "checksum taken at build time";
    }
  }
  // A pinned script missing from the embedded list fails too.
  EXPECT_TRUE(embedded) << pinned.file << " is not embedded";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptChecksum,
    ::testing::Values(
        PinnedScript{
            "0001_schema_initial.sql",
            "ed60043fdf6b30c8452b2ca1d1fe0aff2951e1f87c1c9dc039f3c983601800d814ecc88befc9cf07851ec2d5b1d9b60b"},
        PinnedScript{
            "0002_budget_depenses_banques.sql",
            "b01efd57cb6c088f011e6a7f099a8a3775e749901aa8402cd0191b26dea9e4c9d409f7df75e19b097bc4c1e8dfb18c52"},
        PinnedScript{
            "0003_membres_categories_details.sql",
            "cdc14b95572a61a2ed90858562fa6ded577bb50916ca3a368c18234766419322e014ebf03536e7bd826821ca35310cf7"},
        PinnedScript{
            "0004_recurrences_virements_prets_objectifs.sql",
            "56b94ead93f36272d160e5868a91b81002cc5e5deb041ac6d6e12aa9733368fb05dc994d4f0dcaa776957a427f14a4f5"}));

TEST(BundledMigrations, AreVersionsOneToFourWithTheirDescriptions) {
  std::vector<Migration> migrations = bundledMigrations();
  ASSERT_EQ(migrations.size(), 4u);
  EXPECT_EQ(migrations[0].version, 1);
  EXPECT_EQ(migrations[0].description, "schéma initial budget familial");
  EXPECT_EQ(migrations[1].version, 2);
  EXPECT_EQ(migrations[1].description, "budget simplifié, dépenses réelles et banques");
  EXPECT_EQ(migrations[2].version, 3);
  EXPECT_EQ(migrations[2].description, "membres, catégories personnalisées et détails des dépenses");
  EXPECT_EQ(migrations[3].version, 4);
  EXPECT_EQ(migrations[3].description, "opérations récurrentes, virements, prêts et objectifs d’épargne");
  for (const Migration& migration : migrations) {
    EXPECT_TRUE(migration.script.starts_with("PRAGMA foreign_keys = ON;")) << migration.version;
  }
}

// --- Applying through the service ---

using MigrationServiceTest = ServiceTest;

TEST_F(MigrationServiceTest, FreshFileReceivesAllFourWithMeasuredTimes) {
  ASSERT_TRUE(load().ok);
  // length(checksum) measures the stored blob, 48 bytes, the size of a SHA-384 digest.
  ordered_json ledger = rows(
      "SELECT version, description, success, length(checksum) AS size, execution_time, "
      "typeof(installed_on) AS installed FROM migration_ledger ORDER BY version");
  ASSERT_EQ(ledger.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ledger[i]["version"], i + 1);
    EXPECT_EQ(ledger[i]["success"], 1);
    EXPECT_EQ(ledger[i]["size"], 48);
    // execution_time is measured, so it is above 0 for each script.
    EXPECT_GT(ledger[i]["execution_time"].get<std::int64_t>(), 0);
    EXPECT_EQ(ledger[i]["installed"], "text");
  }
  EXPECT_EQ(ledger[1]["description"], "budget simplifié, dépenses réelles et banques");
  // The stored checksum is the digest of the script itself.
  ordered_json checksum = rows("SELECT checksum FROM migration_ledger WHERE version = 3");
  Sha384 expected = sha384(bundledMigrations()[2].script);
  ASSERT_EQ(checksum[0]["checksum"].size(), 48u);
  // The blob comes back as an array of byte values and is compared, one byte at a time, with the
  // digest of script 3.
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(checksum[0]["checksum"][i], int(expected[i]));
  // The carry-over found nothing to carry.
  EXPECT_EQ(count("income_sources"), 0);
  EXPECT_EQ(count("budget_items"), 0);
  EXPECT_EQ(count("custom_budget_categories"), 0);
  // The file was created in write-ahead-log mode.
  EXPECT_EQ(rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
}

TEST_F(MigrationServiceTest, CurrentTablesHaveTheirColumnsInOrder) {
  ASSERT_TRUE(load().ok);
  auto columns = [&](const std::string& table) {
    std::vector<std::string> names;
    for (const auto& row : rows("SELECT name FROM pragma_table_info(?)", {table})) names.push_back(row["name"]);
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(columns("projects"), (Names{"id", "name", "description", "color", "archived", "created_at"}));
  EXPECT_EQ(columns("actual_expenses"),
            (Names{"id", "project_id", "date", "budget_id", "nature", "label", "amount", "note", "bank_account_id",
                   "created_at", "member_id", "transfer_id", "debt_id", "goal_id"}));
  EXPECT_EQ(columns("bank_transactions"),
            (Names{"id", "bank_account_id", "date", "type", "amount", "description", "linked_expense_id",
                   "linked_income_id", "created_at", "transfer_id"}));
  EXPECT_EQ(columns("income_sources"), (Names{"id", "project_id", "date", "source_type", "label", "amount", "note",
                                              "created_at", "debt_id", "goal_id"}));
  EXPECT_EQ(columns("settings"), (Names{"key", "value"}));
  // Twenty-three from the migrations, ten more from the load itself (support indexes).
  EXPECT_EQ(count("sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 33);
}

TEST_F(MigrationServiceTest, SecondLoadAppliesNothing) {
  ASSERT_TRUE(load().ok);
  ordered_json before = rows("SELECT version, installed_on, execution_time FROM migration_ledger ORDER BY version");
  run("INSERT INTO projects (name) VALUES ('Famille')");
  BridgeAnswer again = load();
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.result, kConnection);
  // Identical ledger rows, installed_on and execution_time included, show no migration ran again.
  EXPECT_EQ(rows("SELECT version, installed_on, execution_time FROM migration_ledger ORDER BY version"), before);
  // The row written between the two loads is still there.
  EXPECT_EQ(count("projects"), 1);
}

TEST_F(MigrationServiceTest, VersionOneRowsAreCarriedOver) {
  givenVersionOneDatabase(databaseFile(), R"(
    INSERT INTO projects (id, name) VALUES (1, 'Famille'), (2, 'Autre');
    INSERT INTO accounts (id, project_id, name, type) VALUES (1, 1, 'Caisse', 'cash'), (2, 2, 'Caisse', 'cash');
    INSERT INTO categories (id, project_id, name, type) VALUES
      (1, 1, 'Salaire', 'income'), (2, 1, 'Loyer', 'expense'), (3, 1, '', 'expense'),
      (4, 1, 'Riz', 'expense'), (5, 1, 'Riz ', 'expense'), (6, 1, '   ', 'expense');
    -- incomes: named by category, by description, by neither
    INSERT INTO transactions (project_id, date, type, amount, account_id, category_id, description) VALUES
      (1, '2024-01-05', 'income', 500000, 1, 1, 'janvier'),
      (1, '2024-01-06', 'income', 20000, 1, NULL, 'cadeau'),
      (1, '2024-01-07', 'income', 30000, 1, NULL, '');
    -- budgets: a named one, a category with an empty name, trailing-space twins, an all-space name
    INSERT INTO budgets (project_id, month, category_id, planned_amount, alert_percent) VALUES
      (1, '2024-01', 2, 300000, 90),
      (1, '2024-01', 3, 50000, 80),
      (1, '2024-02', 4, 10000, 80),
      (1, '2024-02', 5, 11000, 80),
      (1, '2024-02', 6, 12000, 80);
    -- expenses: one under its budget, one without category (joins 'Ancien budget'),
    -- one in a month without a budget of its category, and a transfer that stays behind
    INSERT INTO transactions (project_id, date, type, amount, account_id, category_id, description) VALUES
      (1, '2024-01-10', 'expense', 250000, 1, 2, 'loyer janvier'),
      (1, '2024-01-11', 'expense', 4000, 1, NULL, ''),
      (1, '2024-03-01', 'expense', 7000, 1, 2, 'loyer mars'),
      (2, '2024-01-12', 'expense', 1000, 2, NULL, 'autre projet');
    INSERT INTO accounts (id, project_id, name, type) VALUES (3, 1, 'Banque', 'bank');
    INSERT INTO transactions (project_id, date, type, amount, account_id, to_account_id) VALUES
      (1, '2024-01-15', 'transfer', 100, 1, 3);
  )");

  // Four ledger rows show the carry-over went through each later migration.
  BridgeAnswer loaded = load();
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(count("migration_ledger"), 4);

  ordered_json incomes =
      rows("SELECT project_id, date, source_type, label, amount, note FROM income_sources ORDER BY id");
  // The income label comes from the category name, else the description, else 'Ancien revenu'. The
  // description becomes the note, and every source is monthly_income.
  EXPECT_EQ(incomes, ordered_json::parse(R"([
    {"project_id":1,"date":"2024-01-05","source_type":"monthly_income","label":"Salaire","amount":500000,"note":"janvier"},
    {"project_id":1,"date":"2024-01-06","source_type":"monthly_income","label":"cadeau","amount":20000,"note":"cadeau"},
    {"project_id":1,"date":"2024-01-07","source_type":"monthly_income","label":"Ancien revenu","amount":30000,"note":""}
  ])"));

  ordered_json budgets =
      rows("SELECT id, month, category, nature, planned_amount, alert_percent, note FROM budget_items ORDER BY id");
  ASSERT_EQ(budgets.size(), 5u);
  // Budgets follow their insertion order: [0] is category 2, [1] is category 3, whose empty name
  // becomes 'Ancien budget', and [3] is category 5, which keeps its trailing space.
  EXPECT_EQ(budgets[0]["category"], "Loyer");
  EXPECT_EQ(budgets[0]["alert_percent"], 90);
  EXPECT_EQ(budgets[0]["nature"], "expense");
  EXPECT_EQ(budgets[0]["note"], "Budget récupéré depuis la version 1.0.0");
  EXPECT_EQ(budgets[1]["category"], "Ancien budget");
  EXPECT_EQ(budgets[3]["category"], "Riz ");

  ordered_json expenses = rows(
      "SELECT project_id, budget_id, nature, label, amount, note, member_id, bank_account_id "
      "FROM actual_expenses ORDER BY id");
  // Four expenses are carried over; the transfer stays behind.
  ASSERT_EQ(expenses.size(), 4u);
  // An expense is linked to the budget of its project, month and category, so the January rent
  // goes to budgets[0].
  EXPECT_EQ(expenses[0]["budget_id"], budgets[0]["id"]);
  EXPECT_EQ(expenses[0]["label"], "Loyer");
  EXPECT_EQ(expenses[1]["budget_id"], budgets[1]["id"]);  // category-less, linked to 'Ancien budget'
  EXPECT_EQ(expenses[1]["label"], "Ancienne dépense");
  EXPECT_TRUE(expenses[2]["budget_id"].is_null());  // March has no budget
  EXPECT_TRUE(expenses[3]["budget_id"].is_null());  // the other project has no budget at all
  EXPECT_EQ(expenses[3]["label"], "autre projet");
  for (const auto& expense : expenses) {
    EXPECT_EQ(expense["nature"], "expense");
    EXPECT_TRUE(expense["member_id"].is_null());
    EXPECT_TRUE(expense["bank_account_id"].is_null());
  }

  // Seeding: both trailing-space twins, not the all-space name; the legacy rows stay.
  ordered_json categories = rows("SELECT project_id, name FROM custom_budget_categories ORDER BY id");
  EXPECT_EQ(categories, ordered_json::parse(R"([
    {"project_id":1,"name":"Loyer"},{"project_id":1,"name":"Ancien budget"},
    {"project_id":1,"name":"Riz"},{"project_id":1,"name":"Riz "}
  ])"));
  // The legacy tables are left untouched: 3 incomes + 4 expenses + 1 transfer = 8 transactions,
  // and the 5 budgets.
  EXPECT_EQ(count("transactions"), 8);
  EXPECT_EQ(count("budgets"), 5);
}

TEST_F(MigrationServiceTest, VersionThreeDatabaseOpensAndReceivesVersionFour) {
  {
    std::filesystem::create_directories(databaseFile().parent_path());
    // Builds a version 3 file with rows in the tables that migration 4 extends.
    sqlite::Connection connection(databaseFile());
    connection.execute("PRAGMA foreign_keys = ON");
    applyMigrations(connection, upTo(3));
    connection.executeScript(R"(
      INSERT INTO projects (id, name) VALUES (1, 'Famille');
      INSERT INTO banks (id, project_id, name) VALUES (1, 1, 'BNI');
      INSERT INTO bank_accounts (id, bank_id, account_number, opening_balance) VALUES (1, 1, '001', 5000);
      INSERT INTO income_sources (project_id, date, label, amount) VALUES (1, '2025-03-01', 'Salaire', 400000);
      INSERT INTO actual_expenses (id, project_id, date, nature, label, amount, bank_account_id)
        VALUES (1, 1, '2025-03-02', 'saving', 'Épargne', 1000, 1);
      INSERT INTO bank_transactions (bank_account_id, date, type, amount, linked_expense_id) VALUES (1, '2025-03-02', 'deposit', 1000, 1);
      INSERT INTO debts (project_id, direction, person, total_amount, paid_amount) VALUES (1, 'owed', 'Rakoto', 50000, 10000);
      INSERT INTO savings_goals (project_id, name, target_amount) VALUES (1, 'Moto', 2000000);
    )");
  }

  BridgeAnswer loaded = load();
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(count("migration_ledger"), 4);
  // Migration 4's new columns start as null on existing rows, a goal gets kind 'goal', and its new
  // tables are empty.
  EXPECT_EQ(rows("SELECT label, amount, debt_id, goal_id FROM income_sources"),
            ordered_json::parse(R"([{"label":"Salaire","amount":400000,"debt_id":null,"goal_id":null}])"));
  EXPECT_EQ(rows("SELECT amount, transfer_id, debt_id, goal_id FROM actual_expenses"),
            ordered_json::parse(R"([{"amount":1000,"transfer_id":null,"debt_id":null,"goal_id":null}])"));
  EXPECT_EQ(rows("SELECT type, transfer_id FROM bank_transactions"),
            ordered_json::parse(R"([{"type":"deposit","transfer_id":null}])"));
  EXPECT_EQ(rows("SELECT person, paid_amount, lent_on FROM debts"),
            ordered_json::parse(R"([{"person":"Rakoto","paid_amount":10000,"lent_on":null}])"));
  EXPECT_EQ(rows("SELECT name, kind FROM savings_goals"), ordered_json::parse(R"([{"name":"Moto","kind":"goal"}])"));
  EXPECT_EQ(count("recurring_entries") + count("recurring_entry_months") + count("account_transfers"), 0);
}

TEST_F(MigrationServiceTest, FailingCarryOverLeavesVersionOneAndKeepsRefusing) {
  givenVersionOneDatabase(databaseFile(), R"(
    INSERT INTO projects (id, name) VALUES (1, 'Famille');
    INSERT INTO categories (id, project_id, name, type) VALUES (1, 1, 'Riz', 'expense');
    INSERT INTO budgets (project_id, month, category_id, planned_amount, alert_percent) VALUES (1, '2024-01', 1, 1000, 150);
  )");

  // alert_percent 150 breaks a CHECK of migration 2. Two attempts show the same refusal and text
  // each time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    BridgeAnswer loaded = load();
    ASSERT_FALSE(loaded.ok) << "attempt " << attempt;
    EXPECT_EQ(loaded.error,
              "while executing migration 2: error returned from database: (code: 275) "
              "CHECK constraint failed: alert_percent BETWEEN 1 AND 100");
    // Never handed out half-migrated.
    EXPECT_EQ(select("SELECT 1").error, "database sqlite:budget_familial.db not loaded");
  }

  // Opened directly, the file still holds the version 1 ledger row alone, none of migration 2's
  // tables, and the legacy budget.
  sqlite::Connection connection(databaseFile());
  auto scalar = [&](const char* sql) {
    // Steps once and reads the first column as an integer.
    sqlite::Statement statement(connection, sql);
    statement.step();
    return statement.columnInteger(0);
  };
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM migration_ledger"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('banks', 'budget_items', 'income_sources')"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM budgets"), 1);
}

TEST_F(MigrationServiceTest, ExistingMemberColumnMakesMigrationThreeFail) {
  {
    std::filesystem::create_directories(databaseFile().parent_path());
    sqlite::Connection connection(databaseFile());
    applyMigrations(connection, upTo(2));
    // The column that migration 3 adds already exists, so its ADD COLUMN fails and the error names
    // migration 3.
    connection.execute("ALTER TABLE actual_expenses ADD COLUMN member_id INTEGER");
  }
  BridgeAnswer loaded = load();
  ASSERT_FALSE(loaded.ok);
  EXPECT_TRUE(loaded.error.starts_with("while executing migration 3: error returned from database: (code: 1) "))
      << loaded.error;
  EXPECT_NE(loaded.error.find("duplicate column name: member_id"), std::string::npos) << loaded.error;
}

// --- Refusals read from the ledger ---

struct LedgerCase {
  const char* name;
  // changeProgram edits the program before the second run; tamperLedger is SQL run on the ledger
  // after the first.
  std::function<void(std::vector<Migration>&)> changeProgram;
  const char* tamperLedger;
  const char* error;
};

class LedgerRefusal : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(LedgerRefusal, IsReportedWithItsText) {
  const LedgerCase& refusal = GetParam();
  sqlite::Connection connection = sqlite::Connection::inMemory();
  applyMigrations(connection, bundledMigrations());
  if (*refusal.tamperLedger) connection.executeScript(refusal.tamperLedger);

  std::vector<Migration> program = bundledMigrations();
  if (refusal.changeProgram) refusal.changeProgram(program);
  try {
    // The second apply must throw MigrationError; finishing normally fails the test.
    applyMigrations(connection, program);
    FAIL() << "accepted";
  } catch (const MigrationError& error) {
    EXPECT_EQ(std::string(error.what()), refusal.error);
  }
}

// OneChangedByte replaces the last character of script 2, changing its checksum. UnknownVersion
// adds a ledger row for a version the program lacks. PartiallyApplied marks versions 2 to 4
// unsuccessful, and the error names the lowest of them, 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedgerRefusal,
    ::testing::Values(
        LedgerCase{"OneChangedByte", [](std::vector<Migration>& program) { program[1].script.back() = ' '; }, "",
                   "migration 2 was previously applied but has been modified"},
        LedgerCase{"UnknownVersion", nullptr,
                   "INSERT INTO migration_ledger (version, description, success, checksum, execution_time) "
                   "VALUES (5, 'plus récente', TRUE, x'00', 1);",
                   "migration 5 was previously applied but is missing in the resolved migrations"},
        LedgerCase{"PartiallyApplied", nullptr, "UPDATE migration_ledger SET success = FALSE WHERE version >= 2;",
                   "migration 2 is partially applied; its row in migration_ledger must be repaired and removed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Migrations, FailedMigrationKeepsEarlierOnesOfTheSameRun) {
  sqlite::Connection connection = sqlite::Connection::inMemory();
  std::vector<Migration> program = bundledMigrations();
  // Migration 3 fails at its last statement, after its other statements ran.
  program[2].script += "\nSELECT * FROM no_such_table;";
  EXPECT_THROW(applyMigrations(connection, program), MigrationError);
  sqlite::Statement versions(connection, "SELECT group_concat(version) FROM migration_ledger");
  versions.step();
  // Versions 1 and 2, applied earlier in the same run, stay recorded.
  EXPECT_EQ(versions.columnText(0), "1,2");
  sqlite::Statement table(connection, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'custom_budget_categories'");
  table.step();
  // Migration 3's table is absent, so the statements it ran before failing were undone.
  EXPECT_EQ(table.columnInteger(0), 0);
}

// --- What the deletion rules give together ---

using DeletionTest = ServiceTest;

TEST_F(DeletionTest, ProjectDeletionLeavesNoRowInAnyCurrentTable) {
  ASSERT_TRUE(load().ok);
  // Builds a project with rows in each current table, plus a second project whose income must
  // survive.
  auto project = insert("INSERT INTO projects (name) VALUES ('Famille')");
  auto keep = insert("INSERT INTO projects (name) VALUES ('Reste')");
  auto member = insert("INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')", {project});
  auto bank = insert("INSERT INTO banks (project_id, name) VALUES (?, 'BNI')", {project});
  auto account = insert("INSERT INTO bank_accounts (bank_id, account_number) VALUES (?, '001')", {bank});
  auto budget = insert(
      "INSERT INTO budget_items (project_id, month, category, nature, planned_amount, savings_account_id) "
      "VALUES (?, '2024-05', 'Épargne', 'saving', 1000, ?)",
      {project, account});
  insert("INSERT INTO budget_details (budget_id, label) VALUES (?, 'a')", {budget});
  auto expense = insert(
      "INSERT INTO actual_expenses (project_id, date, budget_id, nature, label, amount, bank_account_id, member_id) "
      "VALUES (?, '2024-05-02', ?, 'saving', 'Épargne', 1000, ?, ?)",
      {project, budget, account, member});
  insert("INSERT INTO expense_details (expense_id, label, amount) VALUES (?, 'b', 1000)", {expense});
  insert(
      "INSERT INTO bank_transactions (bank_account_id, date, type, amount, linked_expense_id) "
      "VALUES (?, '2024-05-02', 'deposit', 1000, ?)",
      {account, expense});
  auto income = insert(
      "INSERT INTO income_sources (project_id, date, source_type, label, amount) "
      "VALUES (?, '2024-05-03', 'bank_withdrawal', 'Retrait', 500)",
      {project});
  insert(
      "INSERT INTO bank_transactions (bank_account_id, date, type, amount, linked_income_id) "
      "VALUES (?, '2024-05-03', 'withdrawal', 500, ?)",
      {account, income});
  insert("INSERT INTO custom_budget_categories (project_id, name) VALUES (?, 'Épargne')", {project});
  insert("INSERT INTO income_sources (project_id, date, label, amount) VALUES (?, '2024-05-01', 'Salaire', 9)", {keep});

  ordered_json deleted = run("DELETE FROM projects WHERE id = ?", {project});
  EXPECT_EQ(deleted[0], 1);  // cascades are not counted

  // None of the first project's rows remain in these tables, all reached through the foreign keys
  // from the one DELETE.
  for (const char* table : {"family_members", "banks", "bank_accounts", "budget_items", "budget_details",
                            "actual_expenses", "expense_details", "bank_transactions", "custom_budget_categories"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  // The other project and its income remain.
  EXPECT_EQ(count("income_sources"), 1);
  EXPECT_EQ(count("projects"), 1);
}

TEST_F(DeletionTest, ProjectDeletionTakesItsTransfersLoansGoalsAndRecurringEntries) {
  ASSERT_TRUE(load().ok);
  auto project = insert("INSERT INTO projects (name) VALUES ('Famille')");
  auto bank = insert("INSERT INTO banks (project_id, name) VALUES (?, 'MVola')", {project});
  auto from =
      insert("INSERT INTO bank_accounts (bank_id, account_number, opening_balance) VALUES (?, '034', 9000)", {bank});
  auto to = insert("INSERT INTO bank_accounts (bank_id, account_number) VALUES (?, '032')", {bank});
  auto transfer = insert(
      "INSERT INTO account_transfers (project_id, date, from_account_id, to_account_id, amount, fee) "
      "VALUES (?, '2025-03-01', ?, ?, 5000, 100)",
      {project, from, to});
  insert(
      "INSERT INTO bank_transactions (bank_account_id, date, type, amount, transfer_id) VALUES (?, '2025-03-01', 'withdrawal', 5000, ?)",
      {from, transfer});
  insert(
      "INSERT INTO bank_transactions (bank_account_id, date, type, amount, transfer_id) VALUES (?, '2025-03-01', 'deposit', 5000, ?)",
      {to, transfer});
  insert(
      "INSERT INTO actual_expenses (project_id, date, label, amount, transfer_id) VALUES (?, '2025-03-01', 'Frais de transfert', 100, ?)",
      {project, transfer});
  auto debt = insert(
      "INSERT INTO debts (project_id, direction, person, total_amount) VALUES (?, 'owed', 'Rakoto', 1000)", {project});
  insert(
      "INSERT INTO income_sources (project_id, date, source_type, label, amount, debt_id) "
      "VALUES (?, '2025-03-02', 'debt_paid_to_family', 'Remboursement', 500, ?)",
      {project, debt});
  auto goal =
      insert("INSERT INTO savings_goals (project_id, name, target_amount, kind) VALUES (?, 'Tontine', 1000, 'tontine')",
             {project});
  auto saving = insert(
      "INSERT INTO actual_expenses (project_id, date, nature, label, amount, goal_id) VALUES (?, '2025-03-03', 'saving', 'Cotisation', 200, ?)",
      {project, goal});
  auto recurring = insert(
      "INSERT INTO recurring_entries (project_id, kind, label, amount) VALUES (?, 'expense', 'Loyer', 300)", {project});
  insert(
      "INSERT INTO recurring_entry_months (recurring_id, month, outcome, expense_id) VALUES (?, '2025-03', 'entered', ?)",
      {recurring, saving});

  // The deletion also reaches the transfer and its movements, the debt and its repayment, the goal
  // and its saving, and the recurring entry with its month.
  run("DELETE FROM projects WHERE id = ?", {project});
  for (const char* table :
       {"account_transfers", "bank_transactions", "bank_accounts", "actual_expenses", "income_sources", "debts",
        "savings_goals", "recurring_entries", "recurring_entry_months"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}

TEST_F(DeletionTest, UnlinkedMovementRefusesTheWholeProjectDeletion) {
  ASSERT_TRUE(load().ok);
  auto project = insert("INSERT INTO projects (name) VALUES ('Famille')");
  auto bank = insert("INSERT INTO banks (project_id, name) VALUES (?, 'BNI')", {project});
  auto account = insert("INSERT INTO bank_accounts (bank_id, account_number) VALUES (?, '001')", {bank});
  insert("INSERT INTO bank_transactions (bank_account_id, date, type, amount) VALUES (?, '2024-05-02', 'deposit', 10)",
         {account});
  // This movement blocks the deletion, so the whole DELETE fails with a foreign key error and the
  // bank stays.
  BridgeAnswer refused = execute("DELETE FROM projects WHERE id = ?", {project});
  EXPECT_EQ(refused.error, "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(count("banks"), 1);
}

TEST_F(DeletionTest, MemberNamedByLegacyTransactionCannotBeDeleted) {
  ASSERT_TRUE(load().ok);
  auto project = insert("INSERT INTO projects (name) VALUES ('Famille')");
  auto blocked = insert("INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')", {project});
  auto free = insert("INSERT INTO family_members (project_id, name) VALUES (?, 'Soa')", {project});
  auto account = insert("INSERT INTO accounts (project_id, name, type) VALUES (?, 'Caisse', 'cash')", {project});
  insert(
      "INSERT INTO transactions (project_id, date, type, amount, account_id, member_id) "
      "VALUES (?, '2023-01-01', 'expense', 5, ?, ?)",
      {project, account, blocked});
  auto expense = insert(
      "INSERT INTO actual_expenses (project_id, date, label, amount, member_id) "
      "VALUES (?, '2024-01-01', 'Riz', 5, ?)",
      {project, free});

  // A member named by a legacy transactions row cannot be deleted.
  EXPECT_EQ(execute("DELETE FROM family_members WHERE id = ?", {blocked}).error,
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(run("DELETE FROM family_members WHERE id = ?", {free})[0], 1);
  // A member named by actual_expenses alone can be deleted, and the expense's member_id becomes
  // null.
  EXPECT_TRUE(rows("SELECT member_id FROM actual_expenses WHERE id = ?", {expense})[0]["member_id"].is_null());
}

}  // namespace
}  // namespace kolvanto::testing
