import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { execute } from '../../ui/store/gateway';
import { setClock } from '../../ui/lib/helpers';
import {
  barHeight,
  budgetBarWidth,
  dailyScale,
  EMPTY_SUMMARY,
  periodRange,
  periodSummary,
  periodTotals,
  rangeAround,
  shiftedRange,
  type Period,
} from '../../ui/summaries/dashboard';
import { givenStore } from '../support/webHost';

describe('bar scales', () => {
  it.each<[string, number, number, number]>([
    ['the largest value', 300000, 300000, 145],
    ['a third of the largest', 100000, 300000, 145 / 3],
    ['zero', 0, 300000, 2],
    ['a sliver below two pixels', 1000, 300000, 2],
    ['any value on an empty scale of 1', 1, 1, 145],
  ])('%s', (_case, value, scale, height) => {
    expect(barHeight(value, scale)).toBeCloseTo(height, 6);
  });

  it('a 100000 bar beside a 300000 one is about 48.3 px', () => {
    expect(barHeight(100000, 300000).toFixed(1)).toBe('48.3');
  });

  it.each<[string, { date: string; income: number; expense: number }[], number]>([
    ['no day at all', [], 1],
    ['days of zeros', [{ date: '2025-03-01', income: 0, expense: 0 }], 1],
    ['largest income', [{ date: '2025-03-01', income: 300000, expense: 20000 }], 300000],
    [
      'largest expense on a later day',
      [
        { date: '2025-03-01', income: 300000, expense: 0 },
        { date: '2025-03-02', income: 0, expense: 450000 },
      ],
      450000,
    ],
  ])('scale of %s', (_case, daily, scale) => {
    expect(dailyScale(daily)).toBe(scale);
  });

  it.each<[number, number, number]>([
    [50000, 200000, 25],
    [200000, 200000, 100],
    [0, 0, 0],
    [5, 0, 500],
  ])('budget bar of %i out of %i is %d %%', (amount, expense, width) => {
    expect(budgetBarWidth(amount, expense)).toBe(width);
  });

  it('nine equal groups: the eight shown fill less than the whole track', () => {
    const widths = Array.from({ length: 8 }, () => budgetBarWidth(1000, 9000));
    expect(widths.reduce((a, b) => a + b, 0)).toBeCloseTo(800 / 9, 6);
  });
});

describe('period ranges', () => {
  afterEach(() => setClock(() => new Date()));

  it.each<[string, Period, string, string]>([
    ['2025-03-05T09:00:00Z', 'day', '2025-03-05', '2025-03-05'],
    ['2025-03-05T09:00:00Z', 'week', '2025-03-03', '2025-03-09'],
    ['2025-03-05T09:00:00Z', 'month', '2025-03-01', '2025-03-31'],
    // 22:30 UTC is already the next day in Madagascar.
    ['2025-01-31T22:30:00Z', 'day', '2025-02-01', '2025-02-01'],
    ['2025-01-31T22:30:00Z', 'month', '2025-02-01', '2025-02-28'],
    ['2025-12-31T10:00:00Z', 'week', '2025-12-29', '2026-01-04'],
  ])('at %s the %s runs from %s to %s', (instant, period, from, to) => {
    setClock(() => new Date(instant));
    expect(periodRange(period)).toEqual({ from, to });
  });
});

describe('earlier and later periods', () => {
  it.each<[Period, string, -1 | 1, string, string]>([
    ['day', '2025-03-01', -1, '2025-02-28', '2025-02-28'],
    ['day', '2025-12-31', 1, '2026-01-01', '2026-01-01'],
    ['week', '2025-03-03', -1, '2025-02-24', '2025-03-02'],
    ['week', '2025-12-29', 1, '2026-01-05', '2026-01-11'],
    ['month', '2025-03-01', -1, '2025-02-01', '2025-02-28'],
    ['month', '2024-01-01', -1, '2023-12-01', '2023-12-31'],
    ['month', '2024-01-01', 1, '2024-02-01', '2024-02-29'],
  ])('the %s starting %s, stepped by %i, runs from %s to %s', (period, from, step, shiftedFrom, shiftedTo) => {
    expect(shiftedRange(period, from, step)).toEqual({ from: shiftedFrom, to: shiftedTo });
  });

  it('twelve steps back and twelve forth come back to the same month', () => {
    let range = { from: '2025-03-01', to: '2025-03-31' };
    for (let n = 0; n < 12; n++) range = shiftedRange('month', range.from, -1);
    expect(range).toEqual({ from: '2024-03-01', to: '2024-03-31' });
    for (let n = 0; n < 12; n++) range = shiftedRange('month', range.from, 1);
    expect(range).toEqual({ from: '2025-03-01', to: '2025-03-31' });
  });

  it.each<[Period, string, string, string]>([
    ['day', '2025-02-12', '2025-02-12', '2025-02-12'],
    ['week', '2025-02-12', '2025-02-10', '2025-02-16'],
    ['month', '2025-02-12', '2025-02-01', '2025-02-28'],
  ])('the %s around %s runs from %s to %s', (period, date, from, to) => {
    expect(rangeAround(period, date)).toEqual({ from, to });
  });
});

describe('periodSummary on a real store', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeAll(async () => {
    store = await givenStore();
  });
  afterAll(async () => {
    await store?.dispose();
  });

  const givenProject = async (name = 'Famille') => (await execute('INSERT INTO projects(name) VALUES(?)', [name])).lastInsertId;
  const givenAccount = async (projectId: number, opening = 0) => {
    const bankId = (await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [projectId, `Banque ${Math.random()}`])).lastInsertId;
    return (await execute('INSERT INTO bank_accounts(bank_id,account_number,opening_balance) VALUES(?,?,?)', [bankId, '001', opening]))
      .lastInsertId;
  };
  const givenIncome = (projectId: number, date: string, amount: number) =>
    execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [projectId, date, 'Salaire', amount]);
  const givenExpense = async (projectId: number, date: string, amount: number, label = 'Riz', budgetId: number | null = null) =>
    (
      await execute('INSERT INTO actual_expenses(project_id,date,budget_id,label,amount) VALUES(?,?,?,?,?)', [
        projectId,
        date,
        budgetId,
        label,
        amount,
      ])
    ).lastInsertId;
  const givenBudget = async (projectId: number, month: string, category: string) =>
    (
      await execute('INSERT INTO budget_items(project_id,month,category,planned_amount) VALUES(?,?,?,?)', [
        projectId,
        month,
        category,
        100000,
      ])
    ).lastInsertId;
  /** A saving expense with the deposit it owns, as the expenses and bank pages record them. */
  const givenDeposit = async (projectId: number, accountId: number, date: string, amount: number) => {
    const expenseId = (
      await execute("INSERT INTO actual_expenses(project_id,date,nature,label,amount,bank_account_id) VALUES(?,?,'saving',?,?,?)", [
        projectId,
        date,
        'Épargne',
        amount,
        accountId,
      ])
    ).lastInsertId;
    await execute("INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(?,?,'deposit',?,?)", [
      accountId,
      date,
      amount,
      expenseId,
    ]);
  };

  it('a project with nothing recorded is all zeros', async () => {
    const projectId = await givenProject();
    expect(await periodSummary(projectId, '2025-03-01', '2025-03-31')).toEqual(EMPTY_SUMMARY);
  });

  it('an opening balance counts for every range, also one before the account existed', async () => {
    const projectId = await givenProject();
    await givenAccount(projectId, 200000);
    for (const [from, to] of [
      ['2025-03-05', '2025-03-05'],
      ['1990-01-01', '1990-01-31'],
    ]) {
      const summary = await periodSummary(projectId, from, to);
      expect(summary).toMatchObject({ bankBalance: 200000, totalFamily: 200000, cashBalance: 0, count: 0 });
    }
  });

  it('a deposit moves money from cash to bank and leaves the family total', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccount(projectId, 200000);
    await givenIncome(projectId, '2025-03-01', 300000);
    const before = await periodSummary(projectId, '2025-03-01', '2025-03-31');
    await givenDeposit(projectId, accountId, '2025-03-10', 50000);
    const after = await periodSummary(projectId, '2025-03-01', '2025-03-31');

    expect(before).toMatchObject({ income: 300000, expense: 0, count: 1, cashBalance: 300000, bankBalance: 200000, totalFamily: 500000 });
    expect(after).toMatchObject({
      income: 300000,
      expense: 50000,
      balance: 250000,
      count: 2,
      cashBalance: 250000,
      bankBalance: 250000,
      totalFamily: 500000,
    });
    expect(after.daily).toEqual([
      { date: '2025-03-01', income: 300000, expense: 0 },
      { date: '2025-03-10', income: 0, expense: 50000 },
    ]);
  });

  it('a deposit after the range changes neither balance of the range', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccount(projectId, 10000);
    await givenIncome(projectId, '2025-03-02', 80000);
    const before = await periodSummary(projectId, '2025-03-01', '2025-03-31');
    await givenDeposit(projectId, accountId, '2025-04-02', 50000);
    expect(await periodSummary(projectId, '2025-03-01', '2025-03-31')).toEqual(before);
  });

  it('incomes before the range raise the cash but not the income', async () => {
    const projectId = await givenProject();
    await givenIncome(projectId, '2025-02-27', 120000);
    await givenExpense(projectId, '2025-02-28', 20000);
    await givenIncome(projectId, '2025-03-03', 5000);
    expect(await periodSummary(projectId, '2025-03-01', '2025-03-31')).toMatchObject({
      income: 5000,
      expense: 0,
      count: 1,
      cashBalance: 105000,
      totalFamily: 105000,
    });
  });

  it('spending without budget joins the budget group of the same name; groups come largest first', async () => {
    const projectId = await givenProject();
    const riz = await givenBudget(projectId, '2025-03', 'Riz');
    const rent = await givenBudget(projectId, '2025-03', 'Loyer');
    await givenExpense(projectId, '2025-03-02', 10000, 'Riz');
    await givenExpense(projectId, '2025-03-03', 15000, 'Riz');
    await givenExpense(projectId, '2025-03-04', 30000, 'Sac de riz', riz);
    await givenExpense(projectId, '2025-03-05', 40000, 'Mars', rent);
    await givenExpense(projectId, '2025-03-06', 1000, 'Jirama');

    const summary = await periodSummary(projectId, '2025-03-01', '2025-03-31');
    expect(summary.byCategory).toEqual([
      { name: 'Riz', amount: 55000 },
      { name: 'Loyer', amount: 40000 },
      { name: 'Jirama', amount: 1000 },
    ]);
    expect(summary.expense).toBe(96000);
  });

  it('a day with an income and expenses adds them up; days without operations are absent', async () => {
    const projectId = await givenProject();
    await givenIncome(projectId, '2025-03-29', 300000);
    await givenExpense(projectId, '2025-03-29', 1000);
    await givenExpense(projectId, '2025-03-29', 2000);
    await givenExpense(projectId, '2025-04-02', 100000);
    const summary = await periodSummary(projectId, '2025-03-24', '2025-04-06');
    expect(summary.daily).toEqual([
      { date: '2025-03-29', income: 300000, expense: 3000 },
      { date: '2025-04-02', income: 0, expense: 100000 },
    ]);
    expect(summary.count).toBe(4);
    expect(summary.balance).toBe(197000);
  });

  it('a range that ends before it starts lists nothing but still gives the balances up to its end', async () => {
    const projectId = await givenProject();
    await givenAccount(projectId, 7000);
    await givenIncome(projectId, '2025-03-02', 80000);
    expect(await periodSummary(projectId, '2025-03-31', '2025-03-15')).toEqual({
      ...EMPTY_SUMMARY,
      cashBalance: 80000,
      bankBalance: 7000,
      totalFamily: 87000,
    });
  });

  it('another project’s records count for nothing; withdrawals leave the account', async () => {
    const projectId = await givenProject();
    const other = await givenProject('Voisins');
    await givenIncome(other, '2025-03-02', 999999);
    const accountId = await givenAccount(projectId, 100000);
    const incomeId = (
      await execute("INSERT INTO income_sources(project_id,date,source_type,label,amount) VALUES(?,?,'bank_withdrawal',?,?)", [
        projectId,
        '2025-03-05',
        'Retrait',
        30000,
      ])
    ).lastInsertId;
    await execute("INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_income_id) VALUES(?,?,'withdrawal',?,?)", [
      accountId,
      '2025-03-05',
      30000,
      incomeId,
    ]);
    expect(await periodSummary(projectId, '2025-03-01', '2025-03-31')).toMatchObject({
      income: 30000,
      cashBalance: 30000,
      bankBalance: 70000,
      totalFamily: 100000,
      count: 1,
    });
  });

  it('a spending that outruns the incomes gives a negative cash balance', async () => {
    const projectId = await givenProject();
    await givenIncome(projectId, '2025-03-01', 10000);
    await givenExpense(projectId, '2025-03-02', 260000);
    expect(await periodSummary(projectId, '2025-03-01', '2025-03-31')).toMatchObject({ balance: -250000, cashBalance: -250000 });
  });

  it.each([
    ['a month', '2025-03-01', '2025-03-31'],
    ['a year', '2025-01-01', '2025-12-31'],
    ['a range before every record', '2024-01-01', '2024-01-31'],
    ['a range that ends before it starts', '2025-03-31', '2025-03-15'],
  ])('the totals alone over %s are the summary without its lists', async (_, from, to) => {
    const projectId = await givenProject();
    const accountId = await givenAccount(projectId, 40000);
    const riz = await givenBudget(projectId, '2025-03', 'Riz');
    await givenIncome(projectId, '2025-02-27', 120000);
    await givenIncome(projectId, '2025-03-03', 5000);
    await givenExpense(projectId, '2025-03-04', 30000, 'Sac de riz', riz);
    await givenExpense(projectId, '2025-06-30', 1000, 'Jirama');
    await givenDeposit(projectId, accountId, '2025-03-10', 50000);
    const { byCategory: _byCategory, daily: _daily, ...totals } = await periodSummary(projectId, from, to);
    expect(await periodTotals(projectId, from, to)).toEqual(totals);
  });
});
