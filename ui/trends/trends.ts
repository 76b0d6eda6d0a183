import { transaction } from '../store/gateway';
import { frenchCompare } from '../lib/search';
import { WHOLE_FAMILY } from '../summaries/report';

/** One month of the year: money in, spent, put into accounts, and what was left in hand at its end. */
export interface MonthTrend {
  month: string;
  income: number;
  /** Actual expenses of nature expense or family debt. */
  expense: number;
  /** Actual expenses of nature saving: money paid into an account. */
  saving: number;
  /** Money available at the month's last day: everything before, plus the month's incomes, minus its actual expenses. */
  endBalance: number;
}

/** A budget category over the twelve months, index 0 being January. */
export interface CategoryTrend {
  name: string;
  planned: number[];
  spent: number[];
  /** Every month's budget of this category is a saving: going past its plan is no overspend. */
  saving: boolean;
}

/** A member's actual expenses over the twelve months; a null id stands for the whole family. */
export interface MemberTrend {
  memberId: number | null;
  name: string;
  spent: number[];
}

export interface YearTrends {
  year: number;
  months: MonthTrend[];
  categories: CategoryTrend[];
  /** Actual expenses tied to no budget, per month. */
  unbudgeted: number[];
  members: MemberTrend[];
}

const whole = (value: unknown): number => Number(value ?? 0) || 0;
const twelveZeros = () => Array.from({ length: 12 }, () => 0);

/** The twelve months YYYY-MM of a year, January first. */
export function yearMonths(year: number): string[] {
  return Array.from({ length: 12 }, (_, index) => `${String(year).padStart(4, '0')}-${String(index + 1).padStart(2, '0')}`);
}

/** Index 0 to 11 of a month YYYY-MM within its year. */
const monthIndex = (month: unknown): number => Number(String(month).slice(5, 7)) - 1;

/**
 * The year's figures in four reads sent in one round trip and answered from one state of the
 * file, each summed and grouped by month in the database: the money held before the year,
 * incomes per month, actual expenses per month and member, and each budget category's plan
 * and linked spending per month.
 */
export async function yearTrends(projectId: number, year: number): Promise<YearTrends> {
  const months = yearMonths(year);
  const first = `${months[0]}-01`;
  const last = `${months[11]}-31`;
  const answers = await transaction([
    {
      query:
        'SELECT COALESCE((SELECT SUM(amount) FROM income_sources WHERE project_id=? AND date<?),0) - COALESCE((SELECT SUM(amount) FROM actual_expenses WHERE project_id=? AND date<?),0) total',
      values: [projectId, first, projectId, first],
    },
    {
      query:
        'SELECT substr(date,1,7) month,SUM(amount) total FROM income_sources WHERE project_id=? AND date BETWEEN ? AND ? GROUP BY substr(date,1,7)',
      values: [projectId, first, last],
    },
    {
      query:
        "SELECT substr(e.date,1,7) month,e.member_id,fm.name member_name,SUM(CASE e.nature WHEN 'saving' THEN 0 ELSE e.amount END) expense,SUM(CASE e.nature WHEN 'saving' THEN e.amount ELSE 0 END) saving,SUM(CASE WHEN e.budget_id IS NULL THEN e.amount ELSE 0 END) unbudgeted FROM actual_expenses e LEFT JOIN family_members fm ON fm.id=e.member_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? GROUP BY substr(e.date,1,7),e.member_id",
      values: [projectId, first, last],
    },
    {
      query:
        "SELECT category,month,SUM(planned_amount) planned,SUM((SELECT COALESCE(SUM(e.amount),0) FROM actual_expenses e WHERE e.budget_id=b.id)) spent,MIN(nature='saving') saving FROM budget_items b WHERE project_id=? AND month BETWEEN ? AND ? GROUP BY category,month",
      values: [projectId, months[0], months[11]],
    },
  ]);
  const [carry, incomes, expenses, budgets] = answers.map((answer) => answer.rows);

  const income = twelveZeros();
  for (const row of incomes) income[monthIndex(row.month)] += whole(row.total);

  const expense = twelveZeros();
  const saving = twelveZeros();
  const unbudgeted = twelveZeros();
  const byMember = new Map<number | null, MemberTrend>();
  for (const row of expenses) {
    const index = monthIndex(row.month);
    expense[index] += whole(row.expense);
    saving[index] += whole(row.saving);
    unbudgeted[index] += whole(row.unbudgeted);
    const memberId = row.member_id == null ? null : Number(row.member_id);
    let member = byMember.get(memberId);
    if (!member) {
      member = { memberId, name: memberId === null ? WHOLE_FAMILY : String(row.member_name ?? ''), spent: twelveZeros() };
      byMember.set(memberId, member);
    }
    member.spent[index] += whole(row.expense) + whole(row.saving);
  }

  const byCategory = new Map<string, CategoryTrend>();
  for (const row of budgets) {
    const name = String(row.category);
    let category = byCategory.get(name);
    if (!category) byCategory.set(name, (category = { name, planned: twelveZeros(), spent: twelveZeros(), saving: true }));
    category.saving &&= Number(row.saving) === 1;
    category.planned[monthIndex(row.month)] += whole(row.planned);
    category.spent[monthIndex(row.month)] += whole(row.spent);
  }

  let balance = whole(carry[0]?.total);
  const monthTrends = months.map((month, index) => {
    balance += income[index] - expense[index] - saving[index];
    return { month, income: income[index], expense: expense[index], saving: saving[index], endBalance: balance };
  });
  const byName = (a: { name: string }, b: { name: string }) => frenchCompare(a.name, b.name);
  const members = [...byMember.values()].filter((member) => member.memberId !== null).sort(byName);
  const family = byMember.get(null);
  return {
    year,
    months: monthTrends,
    categories: [...byCategory.values()].sort(byName),
    unbudgeted,
    members: family ? [...members, family] : members,
  };
}

export const sumOf = (values: number[]): number => values.reduce((total, value) => total + value, 0);

/** Whether more was spent than planned. */
export const isOverspent = (planned: number, spent: number): boolean => spent > planned;

// prettier-ignore
const MONTH_WORDS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];
// prettier-ignore
const MONTH_SHORT = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];

/** "mars 2026" for 2026-03. */
export const monthInWords = (month: string): string => `${MONTH_WORDS[monthIndex(month)]} ${month.slice(0, 4)}`;
/** "mars", "janv." … for a column heading. */
export const shortMonth = (month: string): string => MONTH_SHORT[monthIndex(month)];

/** The vertical scale of the year chart: from the lowest (zero or below) to the highest value drawn. */
export function chartBounds(months: MonthTrend[]): { low: number; high: number } {
  let low = 0;
  let high = 1;
  for (const month of months) {
    high = Math.max(high, month.income, month.expense, month.saving, month.endBalance);
    low = Math.min(low, month.endBalance);
  }
  return { low, high };
}
