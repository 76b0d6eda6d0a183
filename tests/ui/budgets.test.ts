import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  addCustomCategory,
  budgetCategoryChoices,
  budgetProgress,
  clampAlertPercent,
  deleteBudget,
  listBudgets,
  listCustomCategories,
  saveBudget,
  type BudgetInput,
} from '../../ui/ledger/budgets';
import { execute, select } from '../../ui/store/gateway';
import { givenAccount, givenBudget, givenExpense, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

const AMBER = '#f59e0b';
const RED = '#dc2626';
const GREEN = '#0f766e';

describe('budgetProgress', () => {
  it.each([
    { spent: 159, planned: 200, alert: 80, percent: 80, width: 80, color: AMBER }, // 79.5 rounds up to the threshold
    { spent: 158, planned: 200, alert: 80, percent: 79, width: 79, color: GREEN },
    { spent: 199, planned: 200, alert: 80, percent: 100, width: 100, color: RED }, // 99.5 rounds to 100 with 1 Ar left
    { spent: 250, planned: 200, alert: 80, percent: 125, width: 100, color: RED },
    { spent: 0, planned: 200, alert: 1, percent: 0, width: 0, color: GREEN },
    { spent: 2, planned: 200, alert: 1, percent: 1, width: 1, color: AMBER },
    { spent: 5, planned: 0, alert: 80, percent: 500, width: 100, color: RED }, // a plan of 0 divides by 1
    { spent: 0, planned: 0, alert: 80, percent: 0, width: 0, color: GREEN },
    { spent: 100, planned: 100, alert: 100, percent: 100, width: 100, color: RED },
  ])('$spent of $planned at $alert % → $percent %, $color', ({ spent, planned, alert, ...expected }) => {
    expect(budgetProgress(spent, planned, alert)).toEqual(expected);
  });

  it.each([
    [0, 1],
    [1, 1],
    [80, 80],
    [100, 100],
    [150, 100],
  ])('keeps an alert of %i at %i', (value, kept) => {
    expect(clampAlertPercent(value)).toBe(kept);
  });
});

describe('budgetCategoryChoices', () => {
  it('sorts the built-in names in French order', () => {
    expect(budgetCategoryChoices([])).toEqual([
      'Aide familiale',
      'Alimentation',
      'Autres dépenses',
      'Dette',
      'Éducation',
      'Électricité et eau',
      'Épargne',
      'Logement',
      'Loisirs',
      'Santé',
      'Téléphone et Internet',
      'Transport',
      'Vêtements',
    ]);
  });

  it('adds custom names once each, never any "autre"', () => {
    const choices = budgetCategoryChoices(['Santé', 'autre', 'AUTRE', 'école', 'Ecole', 'zébu', 'Écolage', 'école']);
    expect(choices.filter((name) => name === 'Santé')).toHaveLength(1);
    expect(choices.some((name) => name.toLowerCase() === 'autre')).toBe(false);
    expect(choices.slice(3, 9)).toEqual(['Dette', 'Écolage', 'Ecole', 'école', 'Éducation', 'Électricité et eau']);
    expect(choices.at(-1)).toBe('zébu');
  });
});

describe('budgets in the store', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeAll(async () => {
    store = await givenStore();
  });
  afterAll(() => store.dispose());

  const input = (projectId: number, changes: Partial<BudgetInput> = {}): BudgetInput => ({
    projectId,
    month: '2025-03',
    category: 'Alimentation',
    nature: 'expense',
    plannedAmount: 200000,
    alertPercent: 80,
    savingsAccountId: null,
    note: '',
    details: [],
    ...changes,
  });

  it('skips empty detail lines, names unlabelled ones "Détail" and numbers them without gaps', async () => {
    const projectId = await givenProject();
    const id = await saveBudget(
      input(projectId, {
        details: [
          { label: '  ', planned_amount: 0 },
          { label: ' Riz ', planned_amount: 50000 },
          { label: '', planned_amount: 0 },
          { label: '   ', planned_amount: 3000 },
          { label: 'Sel', planned_amount: 0 },
        ],
      }),
    );
    const [budget] = await listBudgets(projectId, '2025-03');
    expect(budget.id).toBe(id);
    expect(budget.details.map(({ label, planned_amount, position }) => [label, planned_amount, position])).toEqual([
      ['Riz', 50000, 0],
      ['Détail', 3000, 1],
      ['Sel', 0, 2],
    ]);
  });

  it('rewrites a budget and replaces its lines; a saving changed into an expense loses its account', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId, bankName: 'BNI', number: '0042' });
    const id = await saveBudget(
      input(projectId, {
        category: ' Épargne ',
        nature: 'saving',
        savingsAccountId: accountId,
        note: ' pour la rentrée ',
        details: [{ label: 'a', planned_amount: 1 }],
      }),
    );
    expect((await listBudgets(projectId, '2025-03'))[0]).toMatchObject({
      category: 'Épargne',
      note: 'pour la rentrée',
      savings_account_id: accountId,
      bank_name: 'BNI',
      account_number: '0042',
    });

    await saveBudget(input(projectId, { id, category: 'Transport', savingsAccountId: 0, details: [{ label: 'b', planned_amount: 2 }] }));
    const budgets = await listBudgets(projectId, '2025-03');
    expect(budgets).toHaveLength(1);
    expect(budgets[0]).toMatchObject({
      id,
      category: 'Transport',
      nature: 'expense',
      savings_account_id: null,
      bank_name: null,
      account_number: null,
    });
    expect(budgets[0].details.map((d) => [d.label, d.position])).toEqual([['b', 0]]);
  });

  it('changes nothing in another project', async () => {
    const projectId = await givenProject();
    const id = await saveBudget(input(projectId));
    await saveBudget(input(await givenProject(), { id, category: 'Intrus' }));
    expect((await listBudgets(projectId, '2025-03'))[0].category).toBe('Alimentation');
  });

  it('orders expenses, then debts, then savings, each by category in French order, then by id', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId });
    for (const [category, nature] of [
      ['Épargne', 'saving'],
      ['Dette', 'debt'],
      ['Éducation', 'expense'],
      ['loisirs', 'expense'],
      ['Santé', 'expense'],
      ['Alimentation', 'expense'],
      ['Santé', 'expense'],
    ] as const) {
      await givenBudget({ projectId, month: '2025-03', category, nature, savingsAccountId: nature === 'saving' ? accountId : null });
    }
    const budgets = await listBudgets(projectId, '2025-03');
    expect(budgets.map((b) => b.category)).toEqual(['Alimentation', 'Éducation', 'loisirs', 'Santé', 'Santé', 'Dette', 'Épargne']);
    expect(budgets[1].id).toBeLessThan(budgets[2].id);
    expect(await listBudgets(projectId, '2025-04')).toEqual([]);
  });

  it('counts every linked expense as spent, whatever its date, and deleting keeps the expenses', async () => {
    const projectId = await givenProject();
    const budgetId = await givenBudget({ projectId, month: '2025-03', planned: 200 });
    await givenExpense({ projectId, date: '2025-03-10', amount: 150, budgetId });
    await givenExpense({ projectId, date: '2025-05-01', amount: 9, budgetId });
    await givenExpense({ projectId, date: '2025-03-11', amount: 1000 });
    expect((await listBudgets(projectId, '2025-03'))[0]).toMatchObject({ spent: 159, planned_amount: 200, details: [] });

    await deleteBudget(budgetId);
    expect(await listBudgets(projectId, '2025-03')).toEqual([]);
    expect(await select('SELECT amount, budget_id FROM actual_expenses WHERE project_id=? ORDER BY amount', [projectId])).toEqual([
      { amount: 9, budget_id: null },
      { amount: 150, budget_id: null },
      { amount: 1000, budget_id: null },
    ]);
  });

  it('keeps custom categories once each, trimmed, in case-blind order', async () => {
    const projectId = await givenProject();
    for (const name of [' Santé ', 'Santé', 'zébu', 'Bétail', 'santé']) await addCustomCategory(projectId, name);
    const names = (await listCustomCategories(projectId)).map((row) => row.name);
    expect(names.slice(0, 1)).toEqual(['Bétail']);
    expect([...names.slice(1, 3)].sort()).toEqual(['Santé', 'santé']);
    expect(names.slice(3)).toEqual(['zébu']);
    expect(await listCustomCategories(await givenProject())).toEqual([]);
  });
});

describe('a budget refused half-way', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeAll(async () => {
    store = await givenStore();
  });
  afterAll(async () => {
    await store?.dispose();
  });

  it('keeps neither its new category nor the budget when a detail line is refused', async () => {
    const projectId = await givenProject();
    const input: BudgetInput = {
      projectId,
      month: '2025-03',
      category: 'Voyage',
      nature: 'expense',
      plannedAmount: 5000,
      alertPercent: 80,
      savingsAccountId: null,
      note: '',
      details: [
        { label: 'Train', planned_amount: 1000 },
        { label: 'Hôtel', planned_amount: 500 },
      ],
      newCategory: true,
    };
    // The page refuses a negative amount before writing, so the database refuses the second line itself.
    await execute(
      "CREATE TRIGGER refuse_hotel BEFORE INSERT ON budget_details WHEN NEW.label='Hôtel' BEGIN SELECT RAISE(ABORT,'refused'); END",
    );
    let refusal: string;
    try {
      refusal = await saveBudget(input).then(
        () => 'saved',
        (error: unknown) => String(error),
      );
    } finally {
      await execute('DROP TRIGGER refuse_hotel');
    }
    expect(refusal).toMatch(/^error returned from database: \(code: 1811\) refused/);
    expect(await listBudgets(projectId, '2025-03')).toEqual([]);
    expect(await listCustomCategories(projectId)).toEqual([]);
  });
});
