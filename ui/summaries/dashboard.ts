import { select, type Row } from '../store/gateway';
import { addDays, addMonths, monthRange, todayInMadagascar, weekEnd, weekStart } from '../lib/helpers';

/** The totals of one project over an inclusive range of dates: all that a report shows of it. */
export interface PeriodTotals {
  income: number;
  expense: number;
  balance: number;
  count: number;
  cashBalance: number;
  bankBalance: number;
  totalFamily: number;
}

/** The figures of one project over an inclusive range of dates. */
export interface PeriodSummary extends PeriodTotals {
  byCategory: { name: string; amount: number }[];
  daily: { date: string; income: number; expense: number }[];
}

export const EMPTY_SUMMARY: PeriodSummary = {
  income: 0,
  expense: 0,
  balance: 0,
  count: 0,
  cashBalance: 0,
  bankBalance: 0,
  totalFamily: 0,
  byCategory: [],
  daily: [],
};

const whole = (value: unknown): number => Number(value ?? 0) || 0;

/** The range's incomes and expenses: their sums and counts. */
function rangeReads(projectId: number, from: string, to: string) {
  return Promise.all([
    select('SELECT COALESCE(SUM(amount),0) total,COUNT(*) count FROM income_sources WHERE project_id=? AND date BETWEEN ? AND ?', [
      projectId,
      from,
      to,
    ]),
    select('SELECT COALESCE(SUM(amount),0) total,COUNT(*) count FROM actual_expenses WHERE project_id=? AND date BETWEEN ? AND ?', [
      projectId,
      from,
      to,
    ]),
  ]);
}

/** The cash and the banks' balances at the end of the range. */
function balanceReads(projectId: number, to: string) {
  return Promise.all([
    select(
      'SELECT COALESCE((SELECT SUM(amount) FROM income_sources WHERE project_id=? AND date<=?),0) - COALESCE((SELECT SUM(amount) FROM actual_expenses WHERE project_id=? AND date<=?),0) total',
      [projectId, to, projectId, to],
    ),
    select(
      "SELECT COALESCE(SUM(ba.opening_balance + COALESCE((SELECT SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END) FROM bank_transactions bt WHERE bt.bank_account_id=ba.id AND bt.date<=?),0)),0) total FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=?",
      [to, projectId],
    ),
  ]);
}

function totalsOf([incomes, expenses]: Row[][], [cash, banks]: Row[][]): PeriodTotals {
  const income = whole(incomes[0]?.total);
  const expense = whole(expenses[0]?.total);
  const cashBalance = whole(cash[0]?.total);
  const bankBalance = whole(banks[0]?.total);
  return {
    income,
    expense,
    balance: income - expense,
    count: whole(incomes[0]?.count) + whole(expenses[0]?.count),
    cashBalance,
    bankBalance,
    totalFamily: cashBalance + bankBalance,
  };
}

/** Four reads sent together; the record is built once all have answered. */
export async function periodTotals(projectId: number, from: string, to: string): Promise<PeriodTotals> {
  const [range, balances] = await Promise.all([rangeReads(projectId, from, to), balanceReads(projectId, to)]);
  return totalsOf(range, balances);
}

/** The totals with the spending per budget and the days' movements: six reads sent together. */
export async function periodSummary(projectId: number, from: string, to: string): Promise<PeriodSummary> {
  const [range, byBudget, daily, balances] = await Promise.all([
    rangeReads(projectId, from, to),
    select(
      "SELECT COALESCE(b.category,e.label,'Non classé') name,SUM(e.amount) amount FROM actual_expenses e LEFT JOIN budget_items b ON b.id=e.budget_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? GROUP BY COALESCE(b.category,e.label,'Non classé') ORDER BY amount DESC",
      [projectId, from, to],
    ),
    select(
      'SELECT date,SUM(income) income,SUM(expense) expense FROM ( SELECT date,amount income,0 expense FROM income_sources WHERE project_id=? AND date BETWEEN ? AND ? UNION ALL SELECT date,0 income,amount expense FROM actual_expenses WHERE project_id=? AND date BETWEEN ? AND ? ) GROUP BY date ORDER BY date',
      [projectId, from, to, projectId, from, to],
    ),
    balanceReads(projectId, to),
  ]);
  return {
    ...totalsOf(range, balances),
    byCategory: byBudget.map((row) => ({ name: String(row.name), amount: whole(row.amount) })),
    daily: daily.map((row) => ({ date: String(row.date), income: whole(row.income), expense: whole(row.expense) })),
  };
}

export type Period = 'day' | 'week' | 'month';

export const PERIODS: { key: Period; button: string; heading: string }[] = [
  { key: 'day', button: 'Jour', heading: 'journalière' },
  { key: 'week', button: 'Semaine', heading: 'hebdomadaire' },
  { key: 'month', button: 'Mois', heading: 'mensuelle' },
];

/** The dates a period covers, read from today's clock in Madagascar. */
export function periodRange(period: Period): { from: string; to: string } {
  return rangeAround(period, todayInMadagascar());
}

/** The day, week (Monday to Sunday) or month that holds the given date. */
export function rangeAround(period: Period, date: string): { from: string; to: string } {
  if (period === 'day') return { from: date, to: date };
  if (period === 'week') return { from: weekStart(date), to: weekEnd(date) };
  return monthRange(date.slice(0, 7));
}

/** The range of the same period just before (step −1) or after (step 1) the given one. */
export function shiftedRange(period: Period, from: string, step: -1 | 1): { from: string; to: string } {
  if (period === 'day') {
    const day = addDays(from, step);
    return { from: day, to: day };
  }
  if (period === 'week') {
    const monday = addDays(weekStart(from), 7 * step);
    return { from: monday, to: weekEnd(monday) };
  }
  return monthRange(addMonths(from.slice(0, 7), step));
}

export const TALLEST_BAR_PX = 145;
export const SHORTEST_BAR_PX = 2;

/** The largest income or expense of the series, never below 1. */
export function dailyScale(daily: PeriodSummary['daily']): number {
  let largest = 1;
  for (const day of daily) largest = Math.max(largest, day.income, day.expense);
  return largest;
}

/** Height in pixels of a daily bar; fractions are kept. */
export function barHeight(value: number, scale: number): number {
  return Math.max(SHORTEST_BAR_PX, (value / Math.max(1, scale)) * TALLEST_BAR_PX);
}

/** Share of the period's spending, in per cent of a budget bar's track. */
export function budgetBarWidth(amount: number, expense: number): number {
  return (amount / (expense || 1)) * 100;
}

export const SHOWN_GROUPS = 8;
