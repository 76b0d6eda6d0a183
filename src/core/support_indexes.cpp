#include "support_indexes.h"

#include "sqlite.h"

namespace kolvanto {

void ensureSupportIndexes(sqlite::Connection& connection) {
  connection.executeScript(
      "CREATE INDEX IF NOT EXISTS idx_bank_transactions_linked_expense ON bank_transactions (linked_expense_id);"
      "CREATE INDEX IF NOT EXISTS idx_bank_transactions_linked_income ON bank_transactions (linked_income_id);"
      "CREATE INDEX IF NOT EXISTS idx_actual_expenses_bank_account ON actual_expenses (bank_account_id);"
      "CREATE INDEX IF NOT EXISTS idx_budget_items_savings_account ON budget_items (savings_account_id);");
}

}  // namespace kolvanto
