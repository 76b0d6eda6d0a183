// Copies the previous month's budgets into a month, with their detail lines, as one unit.
import { select, transaction, insertedId, type Statement } from '../store/gateway';
import { formatAriary } from '../lib/helpers';
import { listBudgets, type BudgetItem } from './budgets';

/** The month before a YYYY-MM month. */
export function previousMonth(month: string): string {
  const [year, number] = month.split('-').map(Number);
  return number === 1 ? `${year - 1}-12` : `${year}-${String(number - 1).padStart(2, '0')}`;
}

/** Categories are compared as the user sees them: spaces around and letter case do not count. */
const sameCategory = (name: string) => name.trim().toLocaleLowerCase('fr');

/** The previous month's budgets whose category the month does not plan yet. */
export async function budgetsToCopy(projectId: number, month: string): Promise<BudgetItem[]> {
  const [previous, planned] = await Promise.all([
    listBudgets(projectId, previousMonth(month)),
    select<{ category: string }>('SELECT category FROM budget_items WHERE project_id=? AND month=?', [projectId, month]),
  ]);
  const taken = new Set(planned.map((row) => sameCategory(row.category)));
  const chosen: BudgetItem[] = [];
  for (const budget of previous) {
    const key = sameCategory(budget.category);
    if (taken.has(key)) continue;
    taken.add(key);
    chosen.push(budget);
  }
  return chosen;
}

/** One line per budget for the confirmation. */
export function copySummary(budgets: BudgetItem[]): string {
  return budgets.map((budget) => `${budget.category} (${formatAriary(budget.planned_amount)})`).join(', ');
}

/** Writes the given budgets into the month, all or none; returns how many were added. */
export async function copyBudgets(projectId: number, month: string, budgets: BudgetItem[]): Promise<number> {
  const statements: Statement[] = [];
  for (const budget of budgets) {
    const budgetIndex = statements.length;
    statements.push({
      query:
        'INSERT INTO budget_items(project_id,month,category,nature,planned_amount,alert_percent,savings_account_id,note) VALUES(?,?,?,?,?,?,?,?)',
      values: [
        projectId,
        month,
        budget.category,
        budget.nature,
        budget.planned_amount,
        budget.alert_percent,
        budget.savings_account_id,
        budget.note,
      ],
    });
    for (const detail of budget.details) {
      statements.push({
        query: 'INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(?,?,?,?)',
        values: [insertedId(budgetIndex), detail.label, detail.planned_amount, detail.position],
      });
    }
  }
  if (statements.length) await transaction(statements);
  return budgets.length;
}
