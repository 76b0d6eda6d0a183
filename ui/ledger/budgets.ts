// Monthly budgets with their detail lines, and the project's own categories.
import { guardAmount, guardMonth } from '../lib/inputChecks';
import { execute, insertedId, select, transaction, type ExecuteResult, type Statement } from '../store/gateway';
import { frenchCompare, sortByFrench } from '../lib/search';

export interface BudgetDetail {
  id: number;
  budget_id: number;
  label: string;
  planned_amount: number;
  position: number;
}

export interface BudgetItem {
  id: number;
  project_id: number;
  month: string;
  category: string;
  nature: string;
  planned_amount: number;
  alert_percent: number;
  savings_account_id: number | null;
  note: string;
  created_at: string;
  /** Sum of the actual expenses linked to the budget, whatever their date. */
  spent: number;
  bank_name: string | null;
  account_number: string | null;
  details: BudgetDetail[];
}

export interface BudgetDetailInput {
  label: string;
  planned_amount: number;
}

export interface BudgetInput {
  /** Absent or 0 for a new budget. */
  id?: number;
  projectId: number;
  month: string;
  category: string;
  nature: string;
  plannedAmount: number;
  alertPercent: number;
  savingsAccountId: number | null;
  note: string;
  details: BudgetDetailInput[];
  /** The category is added to the project's own categories in the same transaction. */
  newCategory?: boolean;
}

export const DEFAULT_BUDGET_CATEGORIES: readonly string[] = [
  'Alimentation',
  'Logement',
  'Électricité et eau',
  'Transport',
  'Santé',
  'Éducation',
  'Téléphone et Internet',
  'Vêtements',
  'Loisirs',
  'Aide familiale',
  'Dette',
  'Épargne',
  'Autres dépenses',
];

/** Value of the choice "Autre", which asks for a new category's label. */
export const OTHER_CATEGORY = '__other__';

export const BUDGET_NATURES: { value: string; label: string }[] = [
  { value: 'expense', label: 'Dépense' },
  { value: 'debt', label: 'Dette à payer' },
  { value: 'saving', label: 'Épargne' },
];

// Made on first use, not when the script starts: the collation data is large.
let frenchOrder: Intl.Collator | undefined;

/** Built-in and custom names, once each, without any "autre", in French order; "Autre" comes after them. */
export function budgetCategoryChoices(customNames: readonly string[]): string[] {
  const names = [...new Set([...DEFAULT_BUDGET_CATEGORIES, ...customNames])];
  return names.filter((name) => name.toLowerCase() !== 'autre').sort((frenchOrder ??= new Intl.Collator('fr')).compare);
}

export interface BudgetProgress {
  /** spent / planned as a whole percent (a plan of 0 counts as 1), halves rounded up. */
  percent: number;
  /** Width of the bar's filled part, in percent. */
  width: number;
  color: string;
}

export function budgetProgress(spent: number, planned: number, alertPercent: number): BudgetProgress {
  const percent = Math.round((spent / (planned || 1)) * 100);
  const color = percent >= 100 ? '#dc2626' : percent >= alertPercent ? '#f59e0b' : '#0f766e';
  return { percent, width: Math.min(100, percent), color };
}

/** The dialog keeps the alert between 1 and 100. */
export function clampAlertPercent(value: number): number {
  return Math.min(100, Math.max(1, value));
}

export async function listBudgets(projectId: number, month: string): Promise<BudgetItem[]> {
  // Both reads leave together, so that a page load gathers them into its one round trip.
  const [rows, details] = await Promise.all([
    select<Omit<BudgetItem, 'details'>>(
      "SELECT b.*, COALESCE((SELECT SUM(e.amount) FROM actual_expenses e WHERE e.budget_id=b.id),0) spent, bk.name bank_name,ba.account_number FROM budget_items b LEFT JOIN bank_accounts ba ON ba.id=b.savings_account_id LEFT JOIN banks bk ON bk.id=ba.bank_id WHERE b.project_id=? AND b.month=? ORDER BY CASE b.nature WHEN 'expense' THEN 1 WHEN 'debt' THEN 2 ELSE 3 END,b.category,b.id",
      [projectId, month],
    ),
    select<BudgetDetail>(
      'SELECT d.* FROM budget_details d JOIN budget_items b ON b.id=d.budget_id WHERE b.project_id=? AND b.month=? ORDER BY d.budget_id,d.position,d.id',
      [projectId, month],
    ),
  ]);
  if (rows.length === 0) return [];
  const byBudget = new Map<number, BudgetDetail[]>();
  for (const detail of details) {
    const lines = byBudget.get(detail.budget_id);
    if (lines) lines.push(detail);
    else byBudget.set(detail.budget_id, [detail]);
  }
  const rank = (nature: string) => (nature === 'expense' ? 1 : nature === 'debt' ? 2 : 3);
  rows.sort((a, b) => rank(a.nature) - rank(b.nature) || frenchCompare(a.category, b.category));
  return rows.map((row) => ({ ...row, details: byBudget.get(row.id) ?? [] }));
}

/**
 * Writes a budget (with its category first when it is a new one) and replaces its detail lines,
 * as one transaction; returns its id.
 */
export async function saveBudget(input: BudgetInput): Promise<number> {
  guardMonth(input.month);
  guardAmount(input.plannedAmount, 'montant prévu');
  for (const line of input.details) guardAmount(line.planned_amount, 'montant du détail');
  const accountId = input.savingsAccountId || null;
  const statements: Statement[] = [];
  if (input.newCategory) statements.push(addCustomCategoryStatement(input.projectId, input.category));
  let budgetId: unknown;
  if (input.id) {
    budgetId = input.id;
    statements.push(
      {
        query:
          'UPDATE budget_items SET month=?,category=?,nature=?,planned_amount=?,alert_percent=?,savings_account_id=?,note=? WHERE id=? AND project_id=?',
        values: [
          input.month,
          input.category.trim(),
          input.nature,
          input.plannedAmount,
          input.alertPercent,
          accountId,
          input.note.trim(),
          input.id,
          input.projectId,
        ],
      },
      { query: 'DELETE FROM budget_details WHERE budget_id=?', values: [input.id] },
    );
  } else {
    budgetId = insertedId(statements.length);
    statements.push({
      query:
        'INSERT INTO budget_items(project_id,month,category,nature,planned_amount,alert_percent,savings_account_id,note) VALUES(?,?,?,?,?,?,?,?)',
      values: [
        input.projectId,
        input.month,
        input.category.trim(),
        input.nature,
        input.plannedAmount,
        input.alertPercent,
        accountId,
        input.note.trim(),
      ],
    });
  }
  const budgetStatement = statements.length - (input.id ? 2 : 1);
  let position = 0;
  for (const line of input.details) {
    const label = line.label.trim();
    if (label === '' && line.planned_amount === 0) continue;
    statements.push({
      query: 'INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(?,?,?,?)',
      values: [budgetId, label || 'Détail', line.planned_amount, position],
    });
    position += 1;
  }
  const results = await transaction(statements);
  return input.id ? input.id : results[budgetStatement].lastInsertId;
}

/** Its detail lines go with it; its expenses stay, without a budget. */
export function deleteBudget(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM budget_items WHERE id=?', [id]);
}

export async function listCustomCategories(projectId: number): Promise<{ name: string }[]> {
  const rows = await select<{ name: string }>('SELECT name FROM custom_budget_categories WHERE project_id=? ORDER BY name COLLATE NOCASE', [
    projectId,
  ]);
  return sortByFrench(rows, (row) => row.name);
}

function addCustomCategoryStatement(projectId: number, name: string): Statement {
  return { query: 'INSERT OR IGNORE INTO custom_budget_categories(project_id,name) VALUES(?,?)', values: [projectId, name.trim()] };
}

/** A name the project already has, letter for letter, is left alone. */
export function addCustomCategory(projectId: number, name: string): Promise<ExecuteResult> {
  const { query, values } = addCustomCategoryStatement(projectId, name);
  return execute(query, values);
}
