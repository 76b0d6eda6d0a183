// What the expenses page shows after a save or a deletion, made from what it showed and what the
// write changed, rather than from the whole month read again.
import type { BudgetItem } from './budgets';
import type { ActualExpense, ExpenseChange, ExpensesShown } from './expenses';

/** The month's list order: newest date first, then newest id. */
function comesBefore(a: ActualExpense, b: ActualExpense): boolean {
  return a.date > b.date || (a.date === b.date && a.id > b.id);
}

/**
 * The month's list without the expense `removedId` and, when the change carries an expense of
 * `month`, with it in its place. Every other row stays the same object.
 */
export function listAfter(rows: readonly ActualExpense[], removedId: number, month: string, saved: ActualExpense | null): ActualExpense[] {
  const kept = rows.filter((row) => row.id !== removedId);
  if (!saved || saved.date.slice(0, 7) !== month) return kept;
  const at = kept.findIndex((row) => comesBefore(saved, row));
  return at < 0 ? [...kept, saved] : [...kept.slice(0, at), saved, ...kept.slice(at)];
}

/** Each budget whose spent sum moved gets a new object with it; the others stay as they were. */
function budgetsAfter(budgets: readonly BudgetItem[], spent: Map<number, number>): BudgetItem[] {
  return budgets.map((budget) => {
    const now = spent.get(budget.id);
    return now === undefined || now === Number(budget.spent) ? budget : { ...budget, spent: now };
  });
}

/**
 * What the page shows once the expense `changedId` has been saved (the change carries it) or
 * deleted (it carries none). Its month is the one shown, so what came before that month and the
 * month's income are as they were: only the month's expenses move.
 */
export function shownAfter(shown: ExpensesShown, changedId: number, month: string, change: ExpenseChange): ExpensesShown {
  const { carryIn, income } = shown.availability;
  return {
    expenses: listAfter(shown.expenses, changedId, month, change.expense),
    budgets: budgetsAfter(shown.budgets, change.spent),
    availability: { carryIn, income, expense: change.monthTotal, available: carryIn + income - change.monthTotal },
  };
}
