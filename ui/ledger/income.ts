// Incomes of a project and the money available in a month.
import { execute, select, type ExecuteResult } from '../store/gateway';
import { monthRange } from '../lib/helpers';
import { guardAmount, guardDate, guardName } from '../lib/inputChecks';
import { INCOME_LABEL_MISSING } from './incomeChecks';

export interface IncomeSource {
  id: number;
  project_id: number;
  date: string;
  source_type: string;
  label: string;
  amount: number;
  note: string;
  created_at: string;
}

export interface IncomeInput {
  projectId: number;
  date: string;
  sourceType: string;
  label: string;
  amount: number;
  note: string;
}

export interface MonthAvailability {
  carryIn: number;
  income: number;
  expense: number;
  available: number;
}

/** The income types a user may enter; bank withdrawals are made only from the bank page. */
export const INCOME_TYPE_CHOICES: { value: string; label: string }[] = [
  { value: 'monthly_income', label: 'Revenu mensuel' },
  { value: 'debt_paid_to_family', label: 'Dette payée à la famille' },
  { value: 'other', label: 'Autre revenu' },
];

function wholeOrZero(value: unknown): number {
  const number = Number(value ?? 0);
  return Number.isFinite(number) ? number : 0;
}

export async function monthAvailability(projectId: number, month: string): Promise<MonthAvailability> {
  const monthStart = `${month}-01`;
  const monthEnd = monthRange(month).to;
  const rows = await select(
    'SELECT COALESCE((SELECT SUM(amount) FROM income_sources WHERE project_id=? AND date<?),0) - COALESCE((SELECT SUM(amount) FROM actual_expenses WHERE project_id=? AND date<?),0) carry_in, COALESCE((SELECT SUM(amount) FROM income_sources WHERE project_id=? AND date BETWEEN ? AND ?),0) income, COALESCE((SELECT SUM(amount) FROM actual_expenses WHERE project_id=? AND date BETWEEN ? AND ?),0) expense',
    [projectId, monthStart, projectId, monthStart, projectId, monthStart, monthEnd, projectId, monthStart, monthEnd],
  );
  const row = rows[0] ?? {};
  const carryIn = wholeOrZero(row.carry_in);
  const income = wholeOrZero(row.income);
  const expense = wholeOrZero(row.expense);
  return { carryIn, income, expense, available: carryIn + income - expense };
}

/** The month's incomes, latest first; the search text is a LIKE pattern as typed. */
export function listIncomes(projectId: number, month: string, search = ''): Promise<IncomeSource[]> {
  const pattern = `%${search}%`;
  return select<IncomeSource>(
    'SELECT i.* FROM income_sources i WHERE i.project_id=? AND substr(i.date,1,7)=? AND (i.label LIKE ? OR i.note LIKE ?) ORDER BY i.date DESC,i.id DESC',
    [projectId, month, pattern, pattern],
  );
}

/** Refuses, before writing, what no page could show again. */
function guardIncome(input: IncomeInput): void {
  guardDate(input.date);
  guardName(input.label, INCOME_LABEL_MISSING);
  guardAmount(input.amount);
}

export async function createIncome(input: IncomeInput): Promise<ExecuteResult> {
  guardIncome(input);
  return execute('INSERT INTO income_sources(project_id,date,source_type,label,amount,note) VALUES(?,?,?,?,?,?)', [
    input.projectId,
    input.date,
    input.sourceType,
    input.label.trim(),
    input.amount,
    input.note.trim(),
  ]);
}

/** Leaves an income that a bank movement owns untouched. */
export async function updateIncome(id: number, input: IncomeInput): Promise<ExecuteResult> {
  guardIncome(input);
  return execute(
    'UPDATE income_sources SET date=?,source_type=?,label=?,amount=?,note=? WHERE id=? AND NOT EXISTS(SELECT 1 FROM bank_transactions WHERE linked_income_id=income_sources.id)',
    [input.date, input.sourceType, input.label.trim(), input.amount, input.note.trim(), id],
  );
}

export function deleteIncome(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM income_sources WHERE id=?', [id]);
}
