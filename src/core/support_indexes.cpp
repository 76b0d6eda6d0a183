#include "support_indexes.h"

#include "sqlite.h"

namespace kolvanto {

void ensureSupportIndexes(sqlite::Connection& connection) {
  connection.executeScript(
      // The links: each listed expense's deposit, the cascades of deleting an expense or an
      // income, and the checks of deleting an account.
      "CREATE INDEX IF NOT EXISTS idx_bank_transactions_linked_expense ON bank_transactions (linked_expense_id);"
      "CREATE INDEX IF NOT EXISTS idx_bank_transactions_linked_income ON bank_transactions (linked_income_id);"
      "CREATE INDEX IF NOT EXISTS idx_actual_expenses_bank_account ON actual_expenses (bank_account_id);"
      "CREATE INDEX IF NOT EXISTS idx_budget_items_savings_account ON budget_items (savings_account_id);"
      // A month's budget lines, and the cascade of deleting a budget.
      "CREATE INDEX IF NOT EXISTS idx_budget_details_budget ON budget_details (budget_id);"
      // The month lists select by substr(date,1,7) and sort by date: without these they read
      // the project's whole history.
      "CREATE INDEX IF NOT EXISTS idx_actual_expenses_month ON actual_expenses (project_id, substr(date, 1, 7), date);"
      "CREATE INDEX IF NOT EXISTS idx_income_month ON income_sources (project_id, substr(date, 1, 7), date);"
      // The carry-over and period sums read amounts from the index alone.
      "CREATE INDEX IF NOT EXISTS idx_actual_expenses_project_date_amount ON actual_expenses (project_id, date, amount);"
      "CREATE INDEX IF NOT EXISTS idx_income_project_date_amount ON income_sources (project_id, date, amount);"
      // Account balances add up every movement of an account.
      "CREATE INDEX IF NOT EXISTS idx_bank_transactions_account_balance ON bank_transactions (bank_account_id, date, type, amount);");
}

}  // namespace kolvanto
