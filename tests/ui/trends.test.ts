import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { addMonths } from '../../ui/lib/helpers';
import { select } from '../../ui/store/gateway';
import { chartBounds, yearMonths, yearTrends, type YearTrends } from '../../ui/trends/trends';
import { givenAccount, givenBudget, givenExpense, givenIncome, givenMember, givenProject } from '../support/household';
import { seededRandom } from '../support/random';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

const CATEGORIES = ['Alimentation', 'Transport', 'Écolage', 'Épargne'];
// Months left empty on purpose: no income, no expense, no budget.
const EMPTY_MONTHS = new Set(['2025-02', '2025-07', '2026-04']);

/**
 * Twenty months from October 2024 to May 2026 of random incomes, expenses (some tied to a
 * budget, some to a member, some savings) and budgets, spending more than earning at first so
 * that the money in hand goes below zero. A second project's rows must never show.
 */
async function givenHousehold(seed: number): Promise<number> {
  const random = seededRandom(seed);
  const projectId = await givenProject();
  const other = await givenProject();
  const { accountId } = await givenAccount({ projectId });
  const members = [await givenMember({ projectId, name: 'Rasoa' }), await givenMember({ projectId, name: 'Andry' })];
  for (let month = '2024-10'; month <= '2026-05'; month = addMonths(month, 1)) {
    if (EMPTY_MONTHS.has(month)) continue;
    const day = () => `${month}-${String(random.int(1, 28)).padStart(2, '0')}`;
    const early = month < '2025-04';
    for (let n = random.int(0, 3); n > 0; n--)
      await givenIncome({ projectId, date: day(), amount: random.int(1, early ? 50 : 400) * 1000 });
    const budgets: number[] = [];
    for (const category of CATEGORIES) {
      if (random.next() < 0.7)
        budgets.push(
          // Épargne is a saving plan every month: going past it is no overspend.
          await givenBudget({
            projectId,
            month,
            category,
            nature: category === 'Épargne' ? 'saving' : 'expense',
            planned: random.int(0, 150) * 1000,
          }),
        );
    }
    for (let n = random.int(1, 6); n > 0; n--) {
      const saving = random.next() < 0.2;
      await givenExpense({
        projectId,
        date: day(),
        amount: random.int(1, 90) * 1000 + random.int(0, 999),
        nature: saving ? 'saving' : random.pick(['expense', 'family_debt'] as const),
        bankAccountId: saving ? accountId : null,
        budgetId: budgets.length && random.next() < 0.7 ? random.pick(budgets) : null,
        memberId: random.next() < 0.6 ? random.pick(members) : null,
      });
    }
  }
  // The last and first days of the crossing belong to their own years.
  await givenExpense({ projectId, date: '2025-12-31', amount: 7000, memberId: members[0] });
  await givenIncome({ projectId, date: '2026-01-01', amount: 11000 });
  await givenIncome({ projectId: other, date: '2025-03-10', amount: 999000 });
  await givenExpense({ projectId: other, date: '2025-03-10', amount: 555000 });
  await givenBudget({ projectId: other, month: '2025-03', category: 'Alimentation', planned: 777000 });
  return projectId;
}

const one = async (query: string, values: unknown[]): Promise<number> => Number((await select(query, values))[0]?.total ?? 0);

/** The same figures, each from a statement of its own over one month's bounds, without grouping. */
async function expectedTrends(projectId: number, year: number): Promise<YearTrends> {
  const months = yearMonths(year);
  const figures = await Promise.all(
    months.map(async (month) => {
      const start = `${month}-01`;
      const end = `${addMonths(month, 1)}-01`;
      const between = [projectId, start, end];
      return {
        month,
        income: await one('SELECT TOTAL(amount) total FROM income_sources WHERE project_id=? AND date>=? AND date<?', between),
        expense: await one(
          "SELECT TOTAL(amount) total FROM actual_expenses WHERE project_id=? AND date>=? AND date<? AND nature<>'saving'",
          between,
        ),
        saving: await one(
          "SELECT TOTAL(amount) total FROM actual_expenses WHERE project_id=? AND date>=? AND date<? AND nature='saving'",
          between,
        ),
        endBalance: await one(
          'SELECT (SELECT TOTAL(amount) FROM income_sources WHERE project_id=?1 AND date<?2) - (SELECT TOTAL(amount) FROM actual_expenses WHERE project_id=?1 AND date<?2) total',
          [projectId, end],
        ),
      };
    }),
  );
  // Categories in French alphabetical order, accents aside (Écolage before Transport).
  const categoryNames = (
    await select('SELECT DISTINCT category FROM budget_items WHERE project_id=? AND month LIKE ?', [projectId, `${year}-%`])
  )
    .map((row) => String(row.category))
    .sort((a, b) => a.localeCompare(b, 'fr'));
  const categories = await Promise.all(
    categoryNames.map(async (name) => ({
      name,
      saving:
        (await one("SELECT COUNT(*) total FROM budget_items WHERE project_id=? AND category=? AND month LIKE ? AND nature<>'saving'", [
          projectId,
          name,
          `${year}-%`,
        ])) === 0,
      planned: await Promise.all(
        months.map((month) =>
          one('SELECT TOTAL(planned_amount) total FROM budget_items WHERE project_id=? AND category=? AND month=?', [
            projectId,
            name,
            month,
          ]),
        ),
      ),
      spent: await Promise.all(
        months.map((month) =>
          one(
            'SELECT TOTAL(amount) total FROM actual_expenses WHERE budget_id IN (SELECT id FROM budget_items WHERE project_id=? AND category=? AND month=?)',
            [projectId, name, month],
          ),
        ),
      ),
    })),
  );
  const spentBy = (condition: string, extra: unknown[]) =>
    Promise.all(
      months.map((month) =>
        one(`SELECT TOTAL(amount) total FROM actual_expenses WHERE project_id=? AND substr(date,1,7)=? AND ${condition}`, [
          projectId,
          month,
          ...extra,
        ]),
      ),
    );
  const memberRows = await select(
    'SELECT DISTINCT fm.id,fm.name FROM actual_expenses e JOIN family_members fm ON fm.id=e.member_id WHERE e.project_id=? AND e.date LIKE ? ORDER BY fm.name',
    [projectId, `${year}-%`],
  );
  const members = await Promise.all(
    memberRows.map(async (row) => ({ memberId: Number(row.id), name: String(row.name), spent: await spentBy('member_id=?', [row.id]) })),
  );
  const family = await spentBy('member_id IS NULL', []);
  const familyHasAny =
    (await one('SELECT COUNT(*) total FROM actual_expenses WHERE project_id=? AND member_id IS NULL AND date LIKE ?', [
      projectId,
      `${year}-%`,
    ])) > 0;
  return {
    year,
    months: figures,
    categories,
    unbudgeted: await spentBy('budget_id IS NULL', []),
    members: familyHasAny ? [...members, { memberId: null, name: 'Famille entière', spent: family }] : members,
  };
}

describe('yearTrends against sums computed month by month', () => {
  let projectId: number;
  beforeAll(async () => {
    projectId = await givenHousehold(17);
  });

  it.each([2023, 2024, 2025, 2026, 2027])('the year %i', async (year) => {
    const [actual, expected] = await Promise.all([yearTrends(projectId, year), expectedTrends(projectId, year)]);
    expect(actual).toEqual(expected);
  });

  it('the household goes below zero and has empty months, so the cases above cover both', async () => {
    const year = await yearTrends(projectId, 2025);
    expect(year.months.some((month) => month.endBalance < 0)).toBe(true);
    const february = year.months[1];
    expect([february.income, february.expense, february.saving]).toEqual([0, 0, 0]);
    expect(february.endBalance).toBe(year.months[0].endBalance);
    expect(year.members.at(-1)?.name).toBe('Famille entière');
  });

  it('a year before any record is all zeros; a year after them keeps the last balance', async () => {
    const before = await yearTrends(projectId, 2023);
    expect(before.months.every((m) => m.income === 0 && m.expense === 0 && m.saving === 0 && m.endBalance === 0)).toBe(true);
    expect(before.categories).toEqual([]);
    expect(before.members).toEqual([]);
    const last = (await yearTrends(projectId, 2026)).months[11].endBalance;
    expect((await yearTrends(projectId, 2027)).months.map((m) => m.endBalance)).toEqual(Array(12).fill(last));
  });

  it('the year figures add up to the period figures of the whole year', async () => {
    const year = await yearTrends(projectId, 2025);
    const sum = (values: number[]) => values.reduce((a, b) => a + b, 0);
    const expenses = await one('SELECT TOTAL(amount) total FROM actual_expenses WHERE project_id=? AND date BETWEEN ? AND ?', [
      projectId,
      '2025-01-01',
      '2025-12-31',
    ]);
    expect(sum(year.months.map((m) => m.expense + m.saving))).toBe(expenses);
    expect(sum(year.members.flatMap((m) => m.spent))).toBe(expenses);
  });
});

describe('chart bounds', () => {
  const month = (income: number, expense: number, saving: number, endBalance: number) => ({
    month: '2025-01',
    income,
    expense,
    saving,
    endBalance,
  });
  it.each([
    ['nothing at all', [month(0, 0, 0, 0)], { low: 0, high: 1 }],
    ['the largest bar', [month(300, 100, 50, 20)], { low: 0, high: 300 }],
    ['a balance above every bar', [month(300, 100, 50, 900)], { low: 0, high: 900 }],
    ['a balance below zero', [month(300, 100, 50, -400)], { low: -400, high: 300 }],
  ])('%s', (_case, months, bounds) => {
    expect(chartBounds(months)).toEqual(bounds);
  });
});
