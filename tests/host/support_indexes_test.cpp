/*
 * Checks that the support indexes, created apart from the migrations, change how page statements
 * and foreign-key lookups run. givenHousehold builds the same in-memory household with or without
 * ensureSupportIndexes. Each check compares EXPLAIN QUERY PLAN details or SQLite's scan counters
 * between the two, requiring the index in the indexed run and its absence in the bare one.
 * Deletions are run to completion to show that their cascades and key checks scan no table. The
 * load tests show every load restores the indexes, and that a build with only the migrations still
 * opens the file with the same ledger and tables.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "migrations.h"
#include "page_statements.h"
#include "sqlite.h"
#include "support_indexes.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

/**
 * A migrated household with enough linked rows that a scan of any link column takes steps:
 * project 1, accounts 1 and 2 (account 2 referenced by nothing), expenses 1..20 each with a
 * deposit into account 1, incomes 1..20 each with a withdrawal, budgets 1..20 saving into account 1,
 * each with two detail lines.
 */
sqlite::Connection givenHousehold(bool withSupportIndexes) {
  // Foreign keys are switched on so the deletion cases run their cascades and key checks.
  sqlite::Connection connection = sqlite::Connection::inMemory();
  connection.execute("PRAGMA foreign_keys = ON");
  applyMigrations(connection, bundledMigrations());
  // Indexes are made before the rows go in, so the bare and indexed households hold identical
  // data.
  if (withSupportIndexes) ensureSupportIndexes(connection);
  connection.executeScript(
      "INSERT INTO projects(name) VALUES('Famille');"
      "INSERT INTO banks(project_id,name) VALUES(1,'BOA');"
      "INSERT INTO bank_accounts(bank_id,account_number) VALUES(1,'001'),(1,'002');");
  // Twenty rows of each kind, so a scan of a link column visits enough rows to register as steps.
  // On pass n, each movement links to expense or income n, and each detail line to budget n.
  for (int n = 1; n <= 20; ++n) {
    std::string id = std::to_string(n);
    connection.executeScript(
        "INSERT INTO actual_expenses(project_id,date,nature,label,amount,bank_account_id) VALUES(1,'2025-03-01','saving','Épargne',1000,1);"
        "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(1,'2025-03-01','deposit',1000," +
        id +
        ");"
        "INSERT INTO income_sources(project_id,date,source_type,label,amount) VALUES(1,'2025-03-02','bank_withdrawal','Retrait',500);"
        "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_income_id) VALUES(1,'2025-03-02','withdrawal',500," +
        id +
        ");"
        "INSERT INTO budget_items(project_id,month,category,nature,planned_amount,savings_account_id) VALUES(1,'2025-03','Épargne','saving',1000,1);"
        "INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(" +
        id + ",'Livret',600,0),(" + id + ",'Caisse',400,1);");
  }
  return connection;
}

std::vector<std::string> queryPlan(sqlite::Connection& connection, const std::string& sql) {
  // The prefix makes SQLite return the statement's plan instead of running it. Column 3 holds each
  // step's detail text, the SEARCH or SCAN line naming any index used.
  sqlite::Statement plan(connection, "EXPLAIN QUERY PLAN " + sql);
  std::vector<std::string> details;
  while (plan.step()) details.push_back(plan.columnText(3));
  return details;
}

// Joins with newlines so one substring search covers the whole plan and a failure message shows it
// line by line.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/** Asserts that `sql` reaches `index` once the support indexes are there, and not before. */
void expectIndexOnlyWithSupportIndexes(const std::string& sql, const std::string& index) {
  // Each call builds two fresh households. The bare plan must not name the index, which shows the
  // indexed plan's use of it comes from the support indexes.
  sqlite::Connection indexed = givenHousehold(true);
  std::string plan = joined(queryPlan(indexed, sql));
  EXPECT_NE(plan.find(index), std::string::npos) << sql << "\n" << plan;

  sqlite::Connection bare = givenHousehold(false);
  std::string barePlan = joined(queryPlan(bare, sql));
  EXPECT_EQ(barePlan.find(index), std::string::npos) << sql << "\n" << barePlan;
}

/** A statement that a page sends: the `position`th (from 0) of the page operation `call`. */
struct Lookup {
  const char* name;
  const char* call;
  std::size_t position;
  // Text that must appear in the plan; it may include the search terms in parentheses or the
  // COVERING INDEX prefix.
  const char* index;
};
// ctest lists a case by its name rather than its bytes.
void PrintTo(const Lookup& lookup, std::ostream* out) { *out << lookup.name; }

class SupportIndexPlan : public ::testing::TestWithParam<Lookup> {};

TEST_P(SupportIndexPlan, StatementSearchesThroughTheIndexAndScansWithoutIt) {
  const Lookup& lookup = GetParam();
  // An empty query stops the case before any plan is read.
  PageStatement statement = pageStatement(lookup.call, lookup.position);
  ASSERT_FALSE(statement.query.empty());
  expectIndexOnlyWithSupportIndexes(statement.query, lookup.index);
}

// Both ExpensesList cases check statement 0 of listExpenses, so its one plan must name the deposit
// index and the month index. In the search terms, <expr>=? shows the month index is searched on an
// expression, and date>? AND date<? shows a year is read as one range. COVERING INDEX means SQLite
// reads the amounts without visiting the table.
INSTANTIATE_TEST_SUITE_P(
    Links, SupportIndexPlan,
    ::testing::Values(
        Lookup{"ExpensesListDeposits", "listExpenses", 0, "idx_bank_transactions_linked_expense"},
        // The month lists find their month without reading the project's history.
        Lookup{"ExpensesListMonth", "listExpenses", 0, "idx_actual_expenses_month (project_id=? AND <expr>=?)"},
        Lookup{"ExpenseDetailsOfTheMonth", "listExpenses", 1, "idx_actual_expenses_month (project_id=? AND <expr>=?)"},
        Lookup{"IncomesList", "listIncomes", 0, "idx_income_month (project_id=? AND <expr>=?)"},
        Lookup{"BudgetLinesOfTheMonth", "listBudgets", 1, "idx_budget_details_budget (budget_id=?)"},
        // Balances read the movements' amounts from the index alone.
        Lookup{"AccountBalances", "listBankAccounts", 0, "COVERING INDEX idx_bank_transactions_account_balance"},
        Lookup{"BankTotalAtADate", "periodSummary", 5, "COVERING INDEX idx_bank_transactions_account_balance"},
        // The sums read amounts from the index alone.
        Lookup{"AvailabilityIncomes", "monthAvailability", 0, "COVERING INDEX idx_income_project_date_amount"},
        Lookup{"AvailabilityExpenses", "monthAvailability", 0,
               "COVERING INDEX idx_actual_expenses_project_date_amount"},
        // A year's figures read one range of dates, the incomes' amounts from the index alone.
        Lookup{"YearIncomesByMonth", "yearTrends", 1,
               "COVERING INDEX idx_income_project_date_amount (project_id=? AND date>? AND date<?)"},
        Lookup{"YearExpensesByMonthAndMember", "yearTrends", 2,
               "idx_actual_expenses_project_date_amount (project_id=? AND date>? AND date<?)"},
        // The CSV export of a range: each withdrawal's account.
        Lookup{"ExportedWithdrawalAccounts", "exportedOperations", 0,
               "idx_bank_transactions_linked_income (linked_income_id=?)"},
        Lookup{"DepositOfAChangedExpense", "saveExpense", 0, "idx_bank_transactions_linked_expense"}),
    [](const auto& info) { return std::string(info.param.name); });

/** What the foreign keys look up when an expense, an income or an account goes. */
struct KeyCheck {
  const char* name;
  const char* sql;
  const char* index;
};
void PrintTo(const KeyCheck& check, std::ostream* out) { *out << check.name; }

class SupportIndexKeyCheck : public ::testing::TestWithParam<KeyCheck> {};

// Plain SQL rather than a page statement, run through the same with-and-without comparison.
TEST_P(SupportIndexKeyCheck, LookupSearchesThroughTheIndexAndScansWithoutIt) {
  expectIndexOnlyWithSupportIndexes(GetParam().sql, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SupportIndexKeyCheck,
    ::testing::Values(KeyCheck{"MovementsOfAnExpense", "SELECT 1 FROM bank_transactions WHERE linked_expense_id=?",
                               "idx_bank_transactions_linked_expense"},
                      KeyCheck{"MovementsOfAnIncome", "SELECT 1 FROM bank_transactions WHERE linked_income_id=?",
                               "idx_bank_transactions_linked_income"},
                      KeyCheck{"ExpensesOfAnAccount", "SELECT 1 FROM actual_expenses WHERE bank_account_id=?",
                               "idx_actual_expenses_bank_account"},
                      KeyCheck{"BudgetsOfAnAccount", "SELECT 1 FROM budget_items WHERE savings_account_id=?",
                               "idx_budget_items_savings_account"}),
    [](const auto& info) { return std::string(info.param.name); });

/** A page's deletion, run with the values it was recorded with. */
struct Deletion {
  const char* name;
  const char* call;
  const char* gone;  // a count, of the same values, that the deletion must bring to zero
};
void PrintTo(const Deletion& deletion, std::ostream* out) { *out << deletion.name; }

// Binds the JSON values to parameters 1, 2, and so on in order. Integers bind as 64-bit integers,
// other numbers as reals and strings as text; everything else, booleans and objects included,
// binds as NULL.
void bindAll(sqlite::Statement& statement, const nlohmann::json& values) {
  int index = 1;
  for (const nlohmann::json& value : values) {
    if (value.is_number_integer())
      statement.bindInteger(index++, value.get<std::int64_t>());
    else if (value.is_number())
      statement.bindReal(index++, value.get<double>());
    else if (value.is_string())
      statement.bindText(index++, value.get<std::string>());
    else
      statement.bindNull(index++);
  }
}

/** Table scans and automatic indexes that one run of the statement needed, cascades and key checks included. */
int scanSteps(sqlite::Connection& connection, const PageStatement& deletion) {
  sqlite::Statement statement(connection, deletion.query);
  bindAll(statement, deletion.values);
  // Steps until done, so every row is deleted and every cascade and key check has run before the
  // counters are read.
  while (statement.step()) {
  }
  // FULLSCAN_STEP counts forward steps in full table scans, and AUTOINDEX counts rows put into
  // automatic indexes, so a zero sum means every lookup found a real index. The last argument, 0,
  // reads the counters without resetting them.
  return sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0) +
         sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_AUTOINDEX, 0);
}

std::int64_t countOf(sqlite::Connection& connection, const std::string& sql,
                     const nlohmann::json& values = nlohmann::json::array()) {
  sqlite::Statement statement(connection, sql);
  bindAll(statement, values);
  // Gives -1 when the query returns no row. A COUNT(*) always returns one row, so -1 would fail
  // both the > 0 and == 0 checks.
  return statement.step() ? statement.columnInteger(0) : -1;
}

class SupportIndexDeletion : public ::testing::TestWithParam<Deletion> {};

TEST_P(SupportIndexDeletion, CascadesAndKeyChecksScanNoTable) {
  // With only a call name, pageStatement yields the deletion together with its recorded values,
  // and those same values are bound into the gone count.
  PageStatement deletion = pageStatement(GetParam().call);
  ASSERT_FALSE(deletion.query.empty());
  sqlite::Connection indexed = givenHousehold(true);
  ASSERT_GT(countOf(indexed, GetParam().gone, deletion.values), 0);  // the household has what the deletion removes
  EXPECT_EQ(scanSteps(indexed, deletion), 0);
  // The count reaching zero shows the deletion really removed what it should while scanning
  // nothing.
  EXPECT_EQ(countOf(indexed, GetParam().gone, deletion.values), 0);

  sqlite::Connection bare = givenHousehold(false);
  // The bare household must scan, so the zero above comes from the support indexes and not from
  // the statement's shape.
  EXPECT_GT(scanSteps(bare, deletion), 0);
}

// Each gone query counts what its deletion must leave at zero: the movements linked to an expense
// or an income, the account row itself, or a budget's detail lines.
INSTANTIATE_TEST_SUITE_P(Links, SupportIndexDeletion,
                         ::testing::Values(Deletion{"ExpenseWithItsDeposit", "deleteExpense",
                                                    "SELECT COUNT(*) FROM bank_transactions WHERE linked_expense_id=?"},
                                           Deletion{"IncomeWithItsWithdrawal", "deleteIncome",
                                                    "SELECT COUNT(*) FROM bank_transactions WHERE linked_income_id=?"},
                                           Deletion{"UnusedAccount", "deleteBankAccount",
                                                    "SELECT COUNT(*) FROM bank_accounts WHERE id=?"},
                                           Deletion{"BudgetWithItsLines", "deleteBudget",
                                                    "SELECT COUNT(*) FROM budget_details WHERE budget_id=?"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The year's budgets need two indexes: one reads the months as a single range, and one finds each
// budget's spending by budget_id.
TEST(SupportIndexes, YearBudgetsFindTheirMonthsAndSpendingWithoutScanningATable) {
  sqlite::Connection indexed = givenHousehold(true);
  PageStatement yearBudgets = pageStatement("yearTrends", 3);
  ASSERT_FALSE(yearBudgets.query.empty());
  std::vector<std::string> plan = queryPlan(indexed, yearBudgets.query);
  std::string text = joined(plan);
  EXPECT_NE(text.find("idx_budget_items_month (project_id=? AND month>? AND month<?)"), std::string::npos) << text;
  EXPECT_NE(text.find("idx_actual_expenses_budget (budget_id=?)"), std::string::npos) << text;
  // rfind at position 0 tests for a SCAN prefix. The only SCAN allowed is over the materialised
  // subquery, which reads its own result rather than a table.
  for (const std::string& line : plan) EXPECT_FALSE(line.rfind("SCAN ", 0) == 0 && line != "SCAN (subquery-2)") << text;
}

// ensureSupportIndexes must change nothing on a second run. The snapshot joins every schema
// object's name and SQL, sorted by name, so any added, dropped or altered object shows up.
TEST(SupportIndexes, RunningAgainChangesNothing) {
  sqlite::Connection connection = givenHousehold(true);
  const std::string schema =
      "SELECT group_concat(name || ':' || sql, '|') FROM (SELECT name, sql FROM sqlite_master ORDER BY name)";
  sqlite::Statement before(connection, schema);
  ASSERT_TRUE(before.step());
  std::string first = before.columnText(0);
  ensureSupportIndexes(connection);
  sqlite::Statement after(connection, schema);
  ASSERT_TRUE(after.step());
  EXPECT_EQ(after.columnText(0), first);
}

// --- Through the load, and back in a build that knows only the migrations. ---

class SupportIndexesOnLoad : public ServiceTest {};

// Dropping one index and loading again shows the load recreates missing support indexes, not only
// on first open; all ten names must then be present.
TEST_F(SupportIndexesOnLoad, EveryLoadLeavesTheSupportIndexes) {
  ASSERT_TRUE(load().ok);
  run("DROP INDEX idx_actual_expenses_bank_account");
  ASSERT_TRUE(load().ok);  // a file that lost one gets it back
  ordered_json names = rows(
      "SELECT name FROM sqlite_master WHERE type='index' AND name IN ('idx_bank_transactions_linked_expense',"
      "'idx_bank_transactions_linked_income','idx_actual_expenses_bank_account','idx_budget_items_savings_account',"
      "'idx_actual_expenses_month','idx_income_month','idx_actual_expenses_project_date_amount',"
      "'idx_income_project_date_amount','idx_budget_details_budget','idx_bank_transactions_account_balance') ORDER BY name");
  ASSERT_EQ(names.size(), 10u);
}

// Closing the service releases the file, and a plain connection then applies the bundled
// migrations to it. No exception means the extra indexes do not upset the migration checks, and
// the row written before closing is still there.
TEST_F(SupportIndexesOnLoad, FileOpensInABuildThatKnowsOnlyTheMigrations) {
  ASSERT_TRUE(load().ok);
  run("INSERT INTO projects(name) VALUES('Famille')");
  // The ledger and table list are read while the service holds the file, to be compared with what
  // the other build sees.
  ordered_json ledger = rows("SELECT version, hex(checksum) checksum FROM migration_ledger ORDER BY version");
  ordered_json tables = rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service_.close(std::nullopt, std::move(done)); }).ok);

  // The other build: the same migrations, no support indexes.
  sqlite::Connection other(databaseFile());
  other.execute("PRAGMA foreign_keys = ON");
  EXPECT_NO_THROW(applyMigrations(other, bundledMigrations()));
  EXPECT_EQ(countOf(other, "SELECT COUNT(*) FROM projects"), 1);

  // Its ledger and the tables a backup lists are those the load found.
  sqlite::Statement ledgerAfter(other, "SELECT version, hex(checksum) FROM migration_ledger ORDER BY version");
  ordered_json seenLedger = ordered_json::array();
  while (ledgerAfter.step())
    seenLedger.push_back({{"version", ledgerAfter.columnInteger(0)}, {"checksum", ledgerAfter.columnText(1)}});
  EXPECT_EQ(seenLedger, ledger);
  // The ledger keeps four rows, the same as the load left, so the support indexes add no entry of
  // their own.
  EXPECT_EQ(seenLedger.size(), 4u);

  // A fresh database with only the migrations gives the table list a backup should see. The loaded
  // file must match it, so the support indexes add no tables.
  sqlite::Connection fresh = sqlite::Connection::inMemory();
  applyMigrations(fresh, bundledMigrations());
  sqlite::Statement freshTables(fresh, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  ordered_json expected = ordered_json::array();
  while (freshTables.step()) expected.push_back({{"name", freshTables.columnText(0)}});
  EXPECT_EQ(tables, expected);
}

}  // namespace
}  // namespace kolvanto::testing
