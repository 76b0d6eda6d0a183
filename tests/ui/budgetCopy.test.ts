import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { budgetsToCopy, copyBudgets, previousMonth } from '../../ui/ledger/budgetCopy';
import { listBudgets } from '../../ui/ledger/budgets';
import { execute, select } from '../../ui/store/gateway';
import { givenAccount, givenBudget, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

describe('previousMonth', () => {
  it.each([
    ['2025-03', '2025-02'],
    ['2025-01', '2024-12'],
    ['2025-10', '2025-09'],
  ])('before %s comes %s', (month, previous) => {
    expect(previousMonth(month)).toBe(previous);
  });
});

const shape = (budgets: Awaited<ReturnType<typeof listBudgets>>) =>
  budgets.map((b) => ({
    category: b.category,
    nature: b.nature,
    planned: b.planned_amount,
    alert: b.alert_percent,
    account: b.savings_account_id,
    note: b.note,
    details: b.details.map((d) => [d.label, d.planned_amount, d.position]),
  }));

describe('copying the previous month', () => {
  it('copies amounts, alerts, saving accounts and detail lines, and keeps the categories the month already plans', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId });
    const food = await givenBudget({ projectId, month: '2025-02', category: 'Alimentation', planned: 300000, alertPercent: 70 });
    await execute('INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(?,?,?,?),(?,?,?,?)', [
      food,
      'Riz',
      200000,
      0,
      food,
      'Huile',
      50000,
      1,
    ]);
    await givenBudget({ projectId, month: '2025-02', category: 'Épargne', nature: 'saving', planned: 100000, savingsAccountId: accountId });
    await givenBudget({ projectId, month: '2025-02', category: 'Logement', planned: 250000 });
    await givenBudget({ projectId, month: '2025-03', category: 'logement ', planned: 999 });

    const chosen = await budgetsToCopy(projectId, '2025-03');
    expect(chosen.map((b) => b.category)).toEqual(['Alimentation', 'Épargne']);
    expect(await copyBudgets(projectId, '2025-03', chosen)).toBe(2);

    const march = await listBudgets(projectId, '2025-03');
    expect(shape(march)).toEqual([
      {
        category: 'Alimentation',
        nature: 'expense',
        planned: 300000,
        alert: 70,
        account: null,
        note: '',
        details: [
          ['Riz', 200000, 0],
          ['Huile', 50000, 1],
        ],
      },
      { category: 'logement ', nature: 'expense', planned: 999, alert: 80, account: null, note: '', details: [] },
      { category: 'Épargne', nature: 'saving', planned: 100000, alert: 80, account: accountId, note: '', details: [] },
    ]);
    // A second copy finds nothing left to add.
    expect(await budgetsToCopy(projectId, '2025-03')).toEqual([]);
  });

  it('copies January from December of the year before', async () => {
    const projectId = await givenProject();
    await givenBudget({ projectId, month: '2024-12', category: 'Santé' });
    expect((await budgetsToCopy(projectId, '2025-01')).map((b) => b.category)).toEqual(['Santé']);
  });

  it('writes nothing at all when one budget is refused', async () => {
    const projectId = await givenProject();
    await givenBudget({ projectId, month: '2025-02', category: 'Transport' });
    await givenBudget({ projectId, month: '2025-02', category: 'Santé' });
    const chosen = await budgetsToCopy(projectId, '2025-03');
    chosen[1] = { ...chosen[1], alert_percent: 150 };
    await expect(copyBudgets(projectId, '2025-03', chosen)).rejects.toMatch(/CHECK constraint failed/);
    expect(await select('SELECT id FROM budget_items WHERE project_id=? AND month=?', [projectId, '2025-03'])).toEqual([]);
  });
});
