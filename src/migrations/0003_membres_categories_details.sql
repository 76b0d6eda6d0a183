PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS custom_budget_categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (project_id, name)
);

ALTER TABLE actual_expenses ADD COLUMN member_id INTEGER REFERENCES family_members(id) ON DELETE SET NULL;

CREATE TABLE IF NOT EXISTS expense_details (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    expense_id INTEGER NOT NULL REFERENCES actual_expenses(id) ON DELETE CASCADE,
    label TEXT NOT NULL,
    amount INTEGER NOT NULL DEFAULT 0 CHECK (amount >= 0),
    position INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_actual_expenses_member ON actual_expenses (member_id);
CREATE INDEX IF NOT EXISTS idx_expense_details_expense ON expense_details (expense_id);
CREATE INDEX IF NOT EXISTS idx_custom_budget_categories_project ON custom_budget_categories (project_id, name);

-- Categories already used by budget items become the project's custom categories.
INSERT OR IGNORE INTO custom_budget_categories (project_id, name)
SELECT project_id, category
FROM budget_items
WHERE trim(category) <> ''
GROUP BY project_id, category
ORDER BY MIN(id);
