#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "migrations.h"
#include "sqlite.h"
#include "support_indexes.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

// The expenses page's list, as the page sends it.
const char* const kListExpenses =
    "SELECT e.*,b.category budget_category,bk.name bank_name,ba.account_number,fm.name member_name, (SELECT bt.id FROM "
    "bank_transactions bt WHERE bt.linked_expense_id=e.id LIMIT 1) bank_transaction_id FROM actual_expenses e LEFT JOIN "
    "budget_items b ON b.id=e.budget_id LEFT JOIN bank_accounts ba ON ba.id=e.bank_account_id LEFT JOIN banks bk ON "
    "bk.id=ba.bank_id LEFT JOIN family_members fm ON fm.id=e.member_id WHERE e.project_id=? AND substr(e.date,1,7)=? AND "
    "(e.label LIKE ? OR e.note LIKE ? OR b.category LIKE ? OR fm.name LIKE ? OR EXISTS(SELECT 1 FROM expense_details ed "
    "WHERE ed.expense_id=e.id AND ed.label LIKE ?)) ORDER BY e.date DESC,e.id DESC";

const char* const kListMonthDetails =
    "SELECT d.* FROM expense_details d JOIN actual_expenses e ON e.id=d.expense_id WHERE e.project_id=? AND "
    "substr(e.date,1,7)=? ORDER BY d.expense_id,d.position,d.id";

const char* const kListBudgetDetails =
    "SELECT d.* FROM budget_details d JOIN budget_items b ON b.id=d.budget_id WHERE b.project_id=? AND b.month=? ORDER "
    "BY d.budget_id,d.position,d.id";

const char* const kListBankAccounts =
    "SELECT ba.*,b.name bank_name,b.institution_type, ba.opening_balance + COALESCE(SUM(CASE bt.type WHEN 'deposit' THEN "
    "bt.amount ELSE -bt.amount END),0) balance FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id LEFT JOIN "
    "bank_transactions bt ON bt.bank_account_id=ba.id WHERE b.project_id=? GROUP BY ba.id,b.name,b.institution_type "
    "ORDER BY b.name,ba.account_number";

const char* const kBankTotalAtDate =
    "SELECT COALESCE(SUM(ba.opening_balance + COALESCE((SELECT SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE "
    "-bt.amount END) FROM bank_transactions bt WHERE bt.bank_account_id=ba.id AND bt.date<=?),0)),0) total FROM "
    "bank_accounts ba JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=?";

const char* const kListIncomes =
    "SELECT i.* FROM income_sources i WHERE i.project_id=? AND substr(i.date,1,7)=? AND (i.label LIKE ? OR i.note LIKE ?) "
    "ORDER BY i.date DESC,i.id DESC";

const char* const kMonthAvailability =
    "SELECT COALESCE((SELECT SUM(amount) FROM income_sources WHERE project_id=? AND date<?),0) - COALESCE((SELECT "
    "SUM(amount) FROM actual_expenses WHERE project_id=? AND date<?),0) carry_in, COALESCE((SELECT SUM(amount) FROM "
    "income_sources WHERE project_id=? AND date BETWEEN ? AND ?),0) income, COALESCE((SELECT SUM(amount) FROM "
    "actual_expenses WHERE project_id=? AND date BETWEEN ? AND ?),0) expense";

// The trends of a year, summed per month.
const char* const kYearIncomes =
    "SELECT substr(date,1,7) month,SUM(amount) total FROM income_sources WHERE project_id=? AND date BETWEEN ? AND "
    "? GROUP BY substr(date,1,7)";

const char* const kYearExpenses =
    "SELECT substr(e.date,1,7) month,e.member_id,fm.name member_name,SUM(CASE e.nature WHEN 'saving' THEN 0 ELSE e."
    "amount END) expense,SUM(CASE e.nature WHEN 'saving' THEN e.amount ELSE 0 END) saving,SUM(CASE WHEN e.budget_id"
    " IS NULL THEN e.amount ELSE 0 END) unbudgeted FROM actual_expenses e LEFT JOIN family_members fm ON fm.id=e.me"
    "mber_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? GROUP BY substr(e.date,1,7),e.member_id";

const char* const kYearBudgets =
    "SELECT category,month,SUM(planned) planned,SUM(spent) spent FROM ( SELECT category,month,planned_amount planne"
    "d,0 spent FROM budget_items WHERE project_id=? AND month BETWEEN ? AND ? UNION ALL SELECT b.category,b.month,0"
    " planned,e.amount spent FROM budget_items b JOIN actual_expenses e ON e.budget_id=b.id WHERE b.project_id=? AN"
    "D b.month BETWEEN ? AND ? ) GROUP BY category,month";

// The CSV export of a range: each withdrawal's account.
const char* const kExportedOperations =
    "SELECT 'I-'||i.id id,i.date,'Revenu' kind,i.label,i.source_type detail,'' member,(SELECT bk.name||' '||ba.acco"
    "unt_number FROM bank_transactions bt JOIN bank_accounts ba ON ba.id=bt.bank_account_id JOIN banks bk ON bk.id="
    "ba.bank_id WHERE bt.linked_income_id=i.id LIMIT 1) account,i.amount FROM income_sources i WHERE i.project_id=?"
    " AND i.date BETWEEN ? AND ? UNION ALL SELECT 'E-'||e.id id,e.date,'Dépense' kind,e.label,b.category detail,fm."
    "name member,bk.name||' '||ba.account_number account,e.amount FROM actual_expenses e LEFT JOIN budget_items b O"
    "N b.id=e.budget_id LEFT JOIN family_members fm ON fm.id=e.member_id LEFT JOIN bank_accounts ba ON ba.id=e.bank"
    "_account_id LEFT JOIN banks bk ON bk.id=ba.bank_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? ORDER BY da"
    "te DESC,id DESC";

/**
 * A migrated household with enough linked rows that a scan of any link column takes steps:
 * project 1, accounts 1 and 2 (account 2 referenced by nothing), expenses 1..20 each with a
 * deposit into account 1, incomes 1..20 each with a withdrawal, budgets 1..20 saving into account 1,
 * each with two detail lines.
 */
sqlite::Connection givenHousehold(bool withSupportIndexes) {
  sqlite::Connection connection = sqlite::Connection::inMemory();
  connection.execute("PRAGMA foreign_keys = ON");
  applyMigrations(connection, bundledMigrations());
  if (withSupportIndexes) ensureSupportIndexes(connection);
  connection.executeScript(
      "INSERT INTO projects(name) VALUES('Famille');"
      "INSERT INTO banks(project_id,name) VALUES(1,'BOA');"
      "INSERT INTO bank_accounts(bank_id,account_number) VALUES(1,'001'),(1,'002');");
  for (int n = 1; n <= 20; ++n) {
    std::string id = std::to_string(n);
    connection.executeScript(
        "INSERT INTO actual_expenses(project_id,date,nature,label,amount,bank_account_id) VALUES(1,'2025-03-01','saving','Épargne',1000,1);"
        "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(1,'2025-03-01','deposit',1000," + id + ");"
        "INSERT INTO income_sources(project_id,date,source_type,label,amount) VALUES(1,'2025-03-02','bank_withdrawal','Retrait',500);"
        "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_income_id) VALUES(1,'2025-03-02','withdrawal',500," + id + ");"
        "INSERT INTO budget_items(project_id,month,category,nature,planned_amount,savings_account_id) VALUES(1,'2025-03','Épargne','saving',1000,1);"
        "INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(" + id + ",'Livret',600,0),(" + id + ",'Caisse',400,1);");
  }
  return connection;
}

std::vector<std::string> queryPlan(sqlite::Connection& connection, const std::string& sql) {
  sqlite::Statement plan(connection, "EXPLAIN QUERY PLAN " + sql);
  std::vector<std::string> details;
  while (plan.step()) details.push_back(plan.columnText(3));
  return details;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Lookup {
  const char* name;
  const char* sql;
  const char* index;
};
// ctest lists a case by its name rather than its bytes.
void PrintTo(const Lookup& lookup, std::ostream* out) { *out << lookup.name; }

class SupportIndexPlan : public ::testing::TestWithParam<Lookup> {};

TEST_P(SupportIndexPlan, StatementSearchesThroughTheIndexAndScansWithoutIt) {
  const Lookup& lookup = GetParam();
  sqlite::Connection indexed = givenHousehold(true);
  std::string plan = joined(queryPlan(indexed, lookup.sql));
  EXPECT_NE(plan.find(lookup.index), std::string::npos) << plan;

  sqlite::Connection bare = givenHousehold(false);
  std::string barePlan = joined(queryPlan(bare, lookup.sql));
  EXPECT_EQ(barePlan.find(lookup.index), std::string::npos) << barePlan;
}

INSTANTIATE_TEST_SUITE_P(
    Links, SupportIndexPlan,
    ::testing::Values(
        Lookup{"ExpensesListDeposits", kListExpenses, "idx_bank_transactions_linked_expense"},
        // The month lists find their month without reading the project's history.
        Lookup{"ExpensesListMonth", kListExpenses, "idx_actual_expenses_month (project_id=? AND <expr>=?)"},
        Lookup{"ExpenseDetailsOfTheMonth", kListMonthDetails, "idx_actual_expenses_month (project_id=? AND <expr>=?)"},
        Lookup{"IncomesList", kListIncomes, "idx_income_month (project_id=? AND <expr>=?)"},
        Lookup{"BudgetLinesOfTheMonth", kListBudgetDetails, "idx_budget_details_budget (budget_id=?)"},
        // Balances read the movements' amounts from the index alone.
        Lookup{"AccountBalances", kListBankAccounts, "COVERING INDEX idx_bank_transactions_account_balance"},
        Lookup{"BankTotalAtADate", kBankTotalAtDate, "COVERING INDEX idx_bank_transactions_account_balance"},
        // The sums read amounts from the index alone.
        Lookup{"AvailabilityIncomes", kMonthAvailability, "COVERING INDEX idx_income_project_date_amount"},
        Lookup{"AvailabilityExpenses", kMonthAvailability, "COVERING INDEX idx_actual_expenses_project_date_amount"},
        // A year's figures read one range of dates, the incomes' amounts from the index alone.
        Lookup{"YearIncomesByMonth", kYearIncomes, "COVERING INDEX idx_income_project_date_amount (project_id=? AND date>? AND date<?)"},
        Lookup{"YearExpensesByMonthAndMember", kYearExpenses,
               "idx_actual_expenses_project_date_amount (project_id=? AND date>? AND date<?)"},
        Lookup{"ExportedWithdrawalAccounts", kExportedOperations, "idx_bank_transactions_linked_income (linked_income_id=?)"},
        Lookup{"DepositOfAChangedExpense", "DELETE FROM bank_transactions WHERE linked_expense_id=?",
               "idx_bank_transactions_linked_expense"},
        // What the foreign keys look up when an expense, an income or an account goes.
        Lookup{"MovementsOfAnExpense", "SELECT 1 FROM bank_transactions WHERE linked_expense_id=?",
               "idx_bank_transactions_linked_expense"},
        Lookup{"MovementsOfAnIncome", "SELECT 1 FROM bank_transactions WHERE linked_income_id=?",
               "idx_bank_transactions_linked_income"},
        Lookup{"ExpensesOfAnAccount", "SELECT 1 FROM actual_expenses WHERE bank_account_id=?",
               "idx_actual_expenses_bank_account"},
        Lookup{"BudgetsOfAnAccount", "SELECT 1 FROM budget_items WHERE savings_account_id=?",
               "idx_budget_items_savings_account"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Deletion {
  const char* name;
  const char* sql;
  int id;
  const char* gone;  // a count that the deletion must bring to zero
};
void PrintTo(const Deletion& deletion, std::ostream* out) { *out << deletion.name; }

/** Table scans and automatic indexes that one run of the statement needed, cascades and key checks included. */
int scanSteps(sqlite::Connection& connection, const Deletion& deletion) {
  sqlite::Statement statement(connection, deletion.sql);
  statement.bindInteger(1, deletion.id);
  while (statement.step()) {
  }
  return sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0) +
         sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_AUTOINDEX, 0);
}

std::int64_t countOf(sqlite::Connection& connection, const std::string& sql) {
  sqlite::Statement statement(connection, sql);
  return statement.step() ? statement.columnInteger(0) : -1;
}

class SupportIndexDeletion : public ::testing::TestWithParam<Deletion> {};

TEST_P(SupportIndexDeletion, CascadesAndKeyChecksScanNoTable) {
  const Deletion& deletion = GetParam();
  sqlite::Connection indexed = givenHousehold(true);
  EXPECT_EQ(scanSteps(indexed, deletion), 0);
  EXPECT_EQ(countOf(indexed, deletion.gone), 0);

  sqlite::Connection bare = givenHousehold(false);
  EXPECT_GT(scanSteps(bare, deletion), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SupportIndexDeletion,
    ::testing::Values(
        Deletion{"ExpenseWithItsDeposit", "DELETE FROM actual_expenses WHERE id=?", 7,
                 "SELECT COUNT(*) FROM bank_transactions WHERE linked_expense_id=7"},
        Deletion{"IncomeWithItsWithdrawal", "DELETE FROM income_sources WHERE id=?", 7,
                 "SELECT COUNT(*) FROM bank_transactions WHERE linked_income_id=7"},
        Deletion{"UnusedAccount", "DELETE FROM bank_accounts WHERE id=?", 2,
                 "SELECT COUNT(*) FROM bank_accounts WHERE id=2"},
        Deletion{"BudgetWithItsLines", "DELETE FROM budget_items WHERE id=?", 7,
                 "SELECT COUNT(*) FROM budget_details WHERE budget_id=7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SupportIndexes, YearBudgetsFindTheirMonthsAndSpendingWithoutScanningATable) {
  sqlite::Connection indexed = givenHousehold(true);
  std::vector<std::string> plan = queryPlan(indexed, kYearBudgets);
  std::string text = joined(plan);
  EXPECT_NE(text.find("idx_budget_items_month (project_id=? AND month>? AND month<?)"), std::string::npos) << text;
  EXPECT_NE(text.find("idx_actual_expenses_budget (budget_id=?)"), std::string::npos) << text;
  for (const std::string& line : plan) EXPECT_FALSE(line.rfind("SCAN ", 0) == 0 && line != "SCAN (subquery-2)") << text;
}

TEST(SupportIndexes, RunningAgainChangesNothing) {
  sqlite::Connection connection = givenHousehold(true);
  const std::string schema = "SELECT group_concat(name || ':' || sql, '|') FROM (SELECT name, sql FROM sqlite_master ORDER BY name)";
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

TEST_F(SupportIndexesOnLoad, FileOpensInABuildThatKnowsOnlyTheMigrations) {
  ASSERT_TRUE(load().ok);
  run("INSERT INTO projects(name) VALUES('Famille')");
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
  while (ledgerAfter.step()) seenLedger.push_back({{"version", ledgerAfter.columnInteger(0)}, {"checksum", ledgerAfter.columnText(1)}});
  EXPECT_EQ(seenLedger, ledger);
  EXPECT_EQ(seenLedger.size(), 4u);

  sqlite::Connection fresh = sqlite::Connection::inMemory();
  applyMigrations(fresh, bundledMigrations());
  sqlite::Statement freshTables(fresh, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  ordered_json expected = ordered_json::array();
  while (freshTables.step()) expected.push_back({{"name", freshTables.columnText(0)}});
  EXPECT_EQ(tables, expected);
}

}  // namespace
}  // namespace kolvanto::testing
