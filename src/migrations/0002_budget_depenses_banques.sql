PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS banks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    institution_type TEXT NOT NULL DEFAULT 'bank',
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (project_id, name)
);

CREATE TABLE IF NOT EXISTS bank_accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bank_id INTEGER NOT NULL REFERENCES banks(id) ON DELETE CASCADE,
    account_number TEXT NOT NULL,
    holder TEXT NOT NULL DEFAULT '',
    opening_balance INTEGER NOT NULL DEFAULT 0 CHECK (opening_balance >= 0),
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (bank_id, account_number)
);

CREATE TABLE IF NOT EXISTS income_sources (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    date TEXT NOT NULL,
    source_type TEXT NOT NULL DEFAULT 'monthly_income'
        CHECK (source_type IN ('monthly_income', 'debt_paid_to_family', 'bank_withdrawal', 'other')),
    label TEXT NOT NULL,
    amount INTEGER NOT NULL CHECK (amount > 0),
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS budget_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    month TEXT NOT NULL,
    category TEXT NOT NULL,
    nature TEXT NOT NULL DEFAULT 'expense' CHECK (nature IN ('expense', 'debt', 'saving')),
    planned_amount INTEGER NOT NULL CHECK (planned_amount >= 0),
    alert_percent INTEGER NOT NULL DEFAULT 80 CHECK (alert_percent BETWEEN 1 AND 100),
    savings_account_id INTEGER REFERENCES bank_accounts(id),
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS budget_details (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    budget_id INTEGER NOT NULL REFERENCES budget_items(id) ON DELETE CASCADE,
    label TEXT NOT NULL,
    planned_amount INTEGER NOT NULL DEFAULT 0 CHECK (planned_amount >= 0),
    position INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS actual_expenses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    date TEXT NOT NULL,
    budget_id INTEGER REFERENCES budget_items(id) ON DELETE SET NULL,
    nature TEXT NOT NULL DEFAULT 'expense' CHECK (nature IN ('expense', 'family_debt', 'saving')),
    label TEXT NOT NULL,
    amount INTEGER NOT NULL CHECK (amount > 0),
    note TEXT NOT NULL DEFAULT '',
    bank_account_id INTEGER REFERENCES bank_accounts(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS bank_transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bank_account_id INTEGER NOT NULL REFERENCES bank_accounts(id),
    date TEXT NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('deposit', 'withdrawal')),
    amount INTEGER NOT NULL CHECK (amount > 0),
    description TEXT NOT NULL DEFAULT '',
    linked_expense_id INTEGER REFERENCES actual_expenses(id) ON DELETE CASCADE,
    linked_income_id INTEGER REFERENCES income_sources(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    CHECK (linked_expense_id IS NULL OR linked_income_id IS NULL)
);

CREATE INDEX IF NOT EXISTS idx_income_project_date ON income_sources (project_id, date);
CREATE INDEX IF NOT EXISTS idx_budget_items_month ON budget_items (project_id, month);
CREATE INDEX IF NOT EXISTS idx_actual_expenses_project_date ON actual_expenses (project_id, date);
CREATE INDEX IF NOT EXISTS idx_actual_expenses_budget ON actual_expenses (budget_id);
CREATE INDEX IF NOT EXISTS idx_bank_transactions_account_date ON bank_transactions (bank_account_id, date);

-- Version-1 incomes become income sources.
INSERT INTO income_sources (project_id, date, source_type, label, amount, note)
SELECT t.project_id,
       t.date,
       'monthly_income',
       COALESCE(NULLIF(c.name, ''), NULLIF(t.description, ''), 'Ancien revenu'),
       t.amount,
       t.description
FROM transactions t
LEFT JOIN categories c ON c.id = t.category_id
WHERE t.type = 'income'
ORDER BY t.id;

-- Version-1 budgets become budget items.
INSERT INTO budget_items (project_id, month, category, nature, planned_amount, alert_percent, note)
SELECT b.project_id,
       b.month,
       COALESCE(NULLIF(c.name, ''), 'Ancien budget'),
       'expense',
       b.planned_amount,
       b.alert_percent,
       'Budget récupéré depuis la version 1.0.0'
FROM budgets b
LEFT JOIN categories c ON c.id = b.category_id
ORDER BY b.id;

-- Version-1 expenses become actual expenses, tied to the first budget item of their month and category.
INSERT INTO actual_expenses (project_id, date, budget_id, nature, label, amount, note)
SELECT t.project_id,
       t.date,
       (SELECT MIN(bi.id)
          FROM budget_items bi
         WHERE bi.project_id = t.project_id
           AND bi.month = substr(t.date, 1, 7)
           AND bi.category = COALESCE(NULLIF(c.name, ''), 'Ancien budget')),
       'expense',
       COALESCE(NULLIF(c.name, ''), NULLIF(t.description, ''), 'Ancienne dépense'),
       t.amount,
       t.description
FROM transactions t
LEFT JOIN categories c ON c.id = t.category_id
WHERE t.type = 'expense'
ORDER BY t.id;
