PRAGMA foreign_keys = ON;

-- Entries that come back every month; nothing is entered until the user confirms.
CREATE TABLE IF NOT EXISTS recurring_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('income', 'expense')),
    label TEXT NOT NULL,
    amount INTEGER NOT NULL CHECK (amount > 0),
    day_of_month INTEGER NOT NULL DEFAULT 1 CHECK (day_of_month BETWEEN 1 AND 31),
    source_type TEXT NOT NULL DEFAULT 'monthly_income'
        CHECK (source_type IN ('monthly_income', 'debt_paid_to_family', 'other')),
    category TEXT NOT NULL DEFAULT '',
    nature TEXT NOT NULL DEFAULT 'expense' CHECK (nature IN ('expense', 'family_debt', 'saving')),
    member_id INTEGER REFERENCES family_members(id) ON DELETE SET NULL,
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    CHECK (kind = 'income' OR nature <> 'saving' OR bank_account_id IS NOT NULL)
);

-- What became of a template in one month: entered (with the entry it made) or skipped.
-- Deleting the entry forgets the month, so the template is offered again.
CREATE TABLE IF NOT EXISTS recurring_entry_months (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    recurring_id INTEGER NOT NULL REFERENCES recurring_entries(id) ON DELETE CASCADE,
    month TEXT NOT NULL,
    outcome TEXT NOT NULL CHECK (outcome IN ('entered', 'skipped')),
    income_id INTEGER REFERENCES income_sources(id) ON DELETE CASCADE,
    expense_id INTEGER REFERENCES actual_expenses(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (recurring_id, month)
);

-- A transfer owns its two movements and its fee expense.
CREATE TABLE IF NOT EXISTS account_transfers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    date TEXT NOT NULL,
    from_account_id INTEGER NOT NULL REFERENCES bank_accounts(id),
    to_account_id INTEGER NOT NULL REFERENCES bank_accounts(id),
    amount INTEGER NOT NULL CHECK (amount > 0),
    fee INTEGER NOT NULL DEFAULT 0 CHECK (fee >= 0),
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    CHECK (from_account_id <> to_account_id)
);

ALTER TABLE bank_transactions ADD COLUMN transfer_id INTEGER REFERENCES account_transfers(id) ON DELETE CASCADE;
ALTER TABLE actual_expenses ADD COLUMN transfer_id INTEGER REFERENCES account_transfers(id) ON DELETE CASCADE;

-- Loans with people: the date lent or borrowed, and repayments tied to their loan.
ALTER TABLE debts ADD COLUMN lent_on TEXT;
ALTER TABLE income_sources ADD COLUMN debt_id INTEGER REFERENCES debts(id) ON DELETE CASCADE;
ALTER TABLE actual_expenses ADD COLUMN debt_id INTEGER REFERENCES debts(id) ON DELETE CASCADE;

-- Savings goals and tontines: savings count towards a goal, a tontine's payout is an income.
ALTER TABLE savings_goals ADD COLUMN kind TEXT NOT NULL DEFAULT 'goal' CHECK (kind IN ('goal', 'tontine'));
ALTER TABLE actual_expenses ADD COLUMN goal_id INTEGER REFERENCES savings_goals(id) ON DELETE SET NULL;
ALTER TABLE income_sources ADD COLUMN goal_id INTEGER REFERENCES savings_goals(id) ON DELETE SET NULL;

CREATE INDEX IF NOT EXISTS idx_recurring_entries_project ON recurring_entries (project_id);
CREATE INDEX IF NOT EXISTS idx_recurring_entry_months_month ON recurring_entry_months (month, recurring_id);
CREATE INDEX IF NOT EXISTS idx_recurring_entry_months_income ON recurring_entry_months (income_id);
CREATE INDEX IF NOT EXISTS idx_recurring_entry_months_expense ON recurring_entry_months (expense_id);
CREATE INDEX IF NOT EXISTS idx_account_transfers_project ON account_transfers (project_id, date);
CREATE INDEX IF NOT EXISTS idx_bank_transactions_transfer ON bank_transactions (transfer_id);
CREATE INDEX IF NOT EXISTS idx_actual_expenses_transfer ON actual_expenses (transfer_id);
CREATE INDEX IF NOT EXISTS idx_income_sources_debt ON income_sources (debt_id);
CREATE INDEX IF NOT EXISTS idx_actual_expenses_debt ON actual_expenses (debt_id);
CREATE INDEX IF NOT EXISTS idx_income_sources_goal ON income_sources (goal_id);
CREATE INDEX IF NOT EXISTS idx_actual_expenses_goal ON actual_expenses (goal_id);
