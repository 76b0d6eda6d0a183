import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { givenStore } from '../support/webHost';
import { execute, select } from '../../ui/store/gateway';
import {
  deleteExpense,
  deleteExpenseChanging,
  deleteExpenseShowing,
  listExpenses,
  saveExpense,
  saveExpenseChanging,
  saveExpenseShowing,
  SAVING_NEEDS_ACCOUNT,
  type ExpenseInput,
} from '../../ui/ledger/expenses';
import { listBankAccounts } from '../../ui/ledger/banks';
import { deleteBudget, listBudgets } from '../../ui/ledger/budgets';
import { monthAvailability } from '../../ui/ledger/income';
import { deleteMember } from '../../ui/ledger/members';
import { shownAfter } from '../../ui/ledger/expenseChange';
import { givenAccount, givenBudget, givenBudgetDetail, givenIncome, givenMember, givenProject } from '../support/household';

const MONTH = '2025-03';
let store: Awaited<ReturnType<typeof givenStore>>;

beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

async function givenAccountWith(projectId: number, opening: number): Promise<number> {
  return (await givenAccount({ projectId, bankName: 'BNI', number: '001', opening })).accountId;
}

function expense(projectId: number, fields: Partial<ExpenseInput> = {}): ExpenseInput {
  return {
    projectId,
    date: `${MONTH}-10`,
    budgetId: null,
    nature: 'expense',
    label: 'Courses',
    amount: 1000,
    note: '',
    bankAccountId: null,
    memberId: null,
    details: [],
    ...fields,
  };
}

async function balanceOf(projectId: number, accountId: number): Promise<number> {
  const accounts = await listBankAccounts(projectId);
  return accounts.find((account) => account.id === accountId)!.balance;
}

async function available(projectId: number): Promise<number> {
  return (await monthAvailability(projectId, MONTH)).available;
}

function depositsOf(expenseId: number) {
  return select<{ id: number; bank_account_id: number; date: string; type: string; amount: number; description: string }>(
    'SELECT * FROM bank_transactions WHERE linked_expense_id=?',
    [expenseId],
  );
}

describe('a saving and its deposit', () => {
  it('moves the account balance and the money available together when saved, changed and deleted', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 100000);
    await givenIncome({ projectId, date: `${MONTH}-01`, amount: 10000 });
    expect(await available(projectId)).toBe(10000);

    const id = await saveExpense(expense(projectId, { nature: 'saving', label: '  Épargne mars ', amount: 500, bankAccountId: accountId }));
    expect(await balanceOf(projectId, accountId)).toBe(100500);
    expect(await available(projectId)).toBe(9500);
    const [first] = await depositsOf(id);
    expect(first).toMatchObject({
      bank_account_id: accountId,
      date: `${MONTH}-10`,
      type: 'deposit',
      amount: 500,
      description: 'Épargne mars',
    });

    await saveExpense(expense(projectId, { id, nature: 'saving', label: 'Épargne école', amount: 800, bankAccountId: accountId }));
    expect(await balanceOf(projectId, accountId)).toBe(100800);
    expect(await available(projectId)).toBe(9200);
    const rewritten = await depositsOf(id);
    expect(rewritten).toHaveLength(1);
    expect(rewritten[0].id).not.toBe(first.id);
    expect(rewritten[0]).toMatchObject({ amount: 800, description: 'Épargne école' });

    await deleteExpense(id);
    expect(await balanceOf(projectId, accountId)).toBe(100000);
    expect(await available(projectId)).toBe(10000);
    expect(await depositsOf(id)).toEqual([]);
  });

  it('loses its deposit when it becomes a paid expense, and gets one back when it becomes a saving again', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    const id = await saveExpense(expense(projectId, { nature: 'saving', amount: 2000, bankAccountId: accountId }));

    await saveExpense(expense(projectId, { id, nature: 'expense', amount: 2000, bankAccountId: null }));
    expect(await depositsOf(id)).toEqual([]);
    expect(await balanceOf(projectId, accountId)).toBe(0);
    const [kept] = await listExpenses(projectId, MONTH);
    expect(kept).toMatchObject({ id, nature: 'expense', bank_account_id: null, bank_transaction_id: null });
    expect(await available(projectId)).toBe(-2000);

    await saveExpense(expense(projectId, { id, nature: 'saving', amount: 2000, bankAccountId: accountId }));
    expect(await depositsOf(id)).toHaveLength(1);
    expect(await balanceOf(projectId, accountId)).toBe(2000);
  });

  it('is refused without an account, before anything is written', async () => {
    const projectId = await givenProject();
    await expect(saveExpense(expense(projectId, { nature: 'saving', bankAccountId: null }))).rejects.toBe(SAVING_NEEDS_ACCOUNT);
    await expect(saveExpense(expense(projectId, { nature: 'saving', bankAccountId: 0 }))).rejects.toBe(SAVING_NEEDS_ACCOUNT);
    expect(await listExpenses(projectId, MONTH)).toEqual([]);
  });
});

describe('detail lines', () => {
  it('keeps a labelled zero line, names an unlabelled one "Détail", drops empty ones and numbers the rest without gaps', async () => {
    const projectId = await givenProject();
    const id = await saveExpense(
      expense(projectId, {
        amount: 9000,
        details: [
          { label: '  ', amount: 0 },
          { label: ' Pantalon ', amount: 0 },
          { label: '', amount: 4000 },
          { label: '', amount: 0 },
          { label: 'Chemise', amount: 5000 },
        ],
      }),
    );
    const [row] = await listExpenses(projectId, MONTH);
    expect(row.id).toBe(id);
    expect(row.details.map(({ label, amount, position }) => ({ label, amount, position }))).toEqual([
      { label: 'Pantalon', amount: 0, position: 0 },
      { label: 'Détail', amount: 4000, position: 1 },
      { label: 'Chemise', amount: 5000, position: 2 },
    ]);
  });

  it('are replaced, not added to, when the expense is saved again', async () => {
    const projectId = await givenProject();
    const id = await saveExpense(
      expense(projectId, {
        details: [
          { label: 'A', amount: 100 },
          { label: 'B', amount: 200 },
        ],
      }),
    );
    await saveExpense(expense(projectId, { id, details: [{ label: 'C', amount: 300 }] }));
    const [row] = await listExpenses(projectId, MONTH);
    expect(row.details.map((d) => d.label)).toEqual(['C']);
  });
});

describe('listExpenses', () => {
  let projectId: number;
  let targetId: number;
  let memberId: number;
  let budgetId: number;

  beforeAll(async () => {
    projectId = await givenProject();
    memberId = await givenMember({ projectId, name: 'Haingo' });
    budgetId = await givenBudget({ projectId, month: MONTH, category: 'Scolarité', planned: 50000 });
    targetId = await saveExpense(
      expense(projectId, {
        date: `${MONTH}-05`,
        label: 'Rentrée',
        note: 'payé en espèces',
        budgetId,
        memberId,
        amount: 30000,
        details: [
          { label: 'Cahiers', amount: 10000 },
          { label: 'Uniforme', amount: 20000 },
        ],
      }),
    );
    await saveExpense(expense(projectId, { date: `${MONTH}-05`, label: 'Pain', amount: 2000 }));
    await saveExpense(expense(projectId, { date: `${MONTH}-20`, label: 'Loyer', amount: 150000 }));
    await saveExpense(expense(projectId, { date: '2025-04-01', label: 'Rentrée avril', amount: 1000 }));
  });

  it('lists the month only, latest date first and the latest created first within a date', async () => {
    const rows = await listExpenses(projectId, MONTH);
    expect(rows.map((r) => r.label)).toEqual(['Loyer', 'Pain', 'Rentrée']);
    expect(rows[2]).toMatchObject({ budget_category: 'Scolarité', member_name: 'Haingo', bank_name: null, account_number: null });
  });

  it.each([
    ['its label', 'entré'],
    ['its note', 'EN ESP'],
    ['its budget category', 'scolar'],
    ['its member name', 'haingo'],
    ['one detail label', 'uniforme'],
  ])('finds an expense by %s and shows all of its detail lines', async (_what, search) => {
    const rows = await listExpenses(projectId, MONTH, search);
    expect(rows.map((r) => r.id)).toEqual([targetId]);
    expect(rows[0].details.map((d) => d.label)).toEqual(['Cahiers', 'Uniforme']);
  });

  it('treats % and _ as wildcards and finds nothing for an unknown word', async () => {
    expect((await listExpenses(projectId, MONTH, 'P_in')).map((r) => r.label)).toEqual(['Pain']);
    expect((await listExpenses(projectId, MONTH, 'Lo%r')).map((r) => r.label)).toEqual(['Loyer']);
    expect(await listExpenses(projectId, MONTH, 'introuvable')).toEqual([]);
  });

  it('keeps an expense whose member and budget were deleted, without them', async () => {
    const otherProject = await givenProject();
    const member = await givenMember({ projectId: otherProject, name: 'Rivo' });
    const budget = await givenBudget({ projectId: otherProject, month: MONTH, category: 'Santé' });
    await saveExpense(expense(otherProject, { memberId: member, budgetId: budget }));
    await deleteMember(member);
    await deleteBudget(budget);
    const [row] = await listExpenses(otherProject, MONTH);
    expect(row).toMatchObject({ member_id: null, member_name: null, budget_id: null, budget_category: null });
  });
});

describe('a save refused half-way', () => {
  const contents = (expenseId: number) =>
    select(
      'SELECT e.amount, e.member_id, (SELECT COUNT(*) FROM bank_transactions WHERE linked_expense_id=e.id) deposits, (SELECT group_concat(label) FROM expense_details WHERE expense_id=e.id) lines FROM actual_expenses e WHERE e.id=?',
      [expenseId],
    );

  it('changes nothing when the chosen member was deleted meanwhile: a saving of 80 000 Ar with two lines', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    const memberId = await givenMember({ projectId, name: 'Rabe' });
    const saving = expense(projectId, {
      nature: 'saving',
      label: 'Épargne',
      amount: 80000,
      bankAccountId: accountId,
      memberId,
      details: [
        { label: 'École', amount: 50000 },
        { label: 'Santé', amount: 30000 },
      ],
    });
    const id = await saveExpense(saving);
    const before = await contents(id);
    expect(before).toEqual([{ amount: 80000, member_id: memberId, deposits: 1, lines: 'École,Santé' }]);

    // Another page deletes the member while this one changes the saving.
    await deleteMember(memberId);
    const after = await contents(id);
    const refusal = await saveExpense({ ...saving, id, amount: 90000, details: [{ label: 'École', amount: 90000 }] }).then(
      () => 'saved',
      (error: unknown) => String(error),
    );
    expect(refusal).toBe('error returned from database: (code: 787) FOREIGN KEY constraint failed');
    expect(await contents(id)).toEqual(after);
    expect(await balanceOf(projectId, accountId)).toBe(80000);
  });

  it('writes no expense at all when a new one is refused at its last detail line', async () => {
    const projectId = await givenProject();
    // The page refuses a negative amount before writing, so the database refuses the last line itself.
    await execute(
      "CREATE TRIGGER refuse_oil BEFORE INSERT ON expense_details WHEN NEW.label='Huile' BEGIN SELECT RAISE(ABORT,'refused'); END",
    );
    let refusal: string;
    try {
      refusal = await saveExpense(
        expense(projectId, {
          amount: 5000,
          details: [
            { label: 'Riz', amount: 1000 },
            { label: 'Huile', amount: 1 },
          ],
        }),
      ).then(
        () => 'saved',
        (error: unknown) => String(error),
      );
    } finally {
      await execute('DROP TRIGGER refuse_oil');
    }
    expect(refusal).toMatch(/^error returned from database: \(code: 1811\) refused/);
    expect(await listExpenses(projectId, MONTH)).toEqual([]);
  });
});

/** What the expenses page shows of MONTH, read whole. */
const shownNow = async (projectId: number) => ({
  expenses: await listExpenses(projectId, MONTH),
  budgets: await listBudgets(projectId, MONTH),
  availability: await monthAvailability(projectId, MONTH),
});

describe('a save or a deletion answered with what the page shows next', () => {
  it('answers the database’s own list, budgets and figures once a saving with three lines is written, and after its deletion', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    const budgetId = await givenBudget({ projectId, month: MONTH, category: 'Scolarité', planned: 50000 });
    await givenIncome({ projectId, date: `${MONTH}-01`, amount: 100000, label: 'Salaire' });
    await saveExpense(expense(projectId, { amount: 2500, label: 'Pain' }));

    const { id, shown } = await saveExpenseShowing(
      expense(projectId, {
        nature: 'saving',
        label: 'Rentrée',
        amount: 30000,
        budgetId,
        bankAccountId: accountId,
        details: [
          { label: 'Cahiers', amount: 10000 },
          { label: 'Uniforme', amount: 8000 },
          { label: 'Stylos', amount: 2000 },
        ],
      }),
      MONTH,
    );
    expect(shown).toEqual(await shownNow(projectId));
    expect(shown.availability).toMatchObject({ expense: 32500, available: 67500 });
    expect(shown.budgets.find((budget) => budget.id === budgetId)?.spent).toBe(30000);
    expect(shown.expenses.find((row) => row.id === id)?.details.map((line) => line.label)).toEqual(['Cahiers', 'Uniforme', 'Stylos']);

    const afterDeletion = await deleteExpenseShowing(id, projectId, MONTH);
    expect(afterDeletion).toEqual(await shownNow(projectId));
    expect(afterDeletion.expenses.map((row) => row.label)).toEqual(['Pain']);
    expect(afterDeletion.availability.available).toBe(97500);
    expect(await balanceOf(projectId, accountId)).toBe(0);
  });

  it('rejects with the database’s text and writes nothing when a save is refused', async () => {
    const projectId = await givenProject();
    const memberId = await givenMember({ projectId, name: 'Rabe' });
    await deleteMember(memberId);
    const before = await shownNow(projectId);
    const refusal = await saveExpenseShowing(expense(projectId, { memberId, details: [{ label: 'Riz', amount: 500 }] }), MONTH).then(
      () => 'saved',
      (error: unknown) => String(error),
    );
    expect(refusal).toBe('error returned from database: (code: 787) FOREIGN KEY constraint failed');
    expect(await shownNow(projectId)).toEqual(before);
  });
});

describe('a save or a deletion answered with what it changed', () => {
  /** A month with income from before it, a budget, a saving account and a few expenses. */
  async function givenMonth() {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    const food = await givenBudget({ projectId, month: MONTH, category: 'Alimentation', planned: 40000 });
    const school = await givenBudget({ projectId, month: MONTH, category: 'Scolarité', planned: 50000 });
    await givenBudgetDetail({ budgetId: food, label: 'Riz', planned: 30000 });
    await givenIncome({ projectId, date: '2025-02-01', amount: 20000, label: 'Salaire' });
    await givenIncome({ projectId, date: `${MONTH}-01`, amount: 100000, label: 'Salaire' });
    await saveExpense(expense(projectId, { date: '2025-02-20', amount: 700, label: 'Février' }));
    const rice = await saveExpense(expense(projectId, { date: `${MONTH}-05`, amount: 2500, label: 'Riz', budgetId: food }));
    await saveExpense(
      expense(projectId, { date: `${MONTH}-10`, amount: 1200, label: 'Pain', details: [{ label: 'Baguette', amount: 600 }] }),
    );
    await saveExpense(expense(projectId, { date: `${MONTH}-20`, amount: 900, label: 'Huile', budgetId: food }));
    return { projectId, accountId, food, school, rice };
  }

  it.each<[string, (month: Awaited<ReturnType<typeof givenMonth>>) => ExpenseInput]>([
    [
      'a new saving with three lines between two dates',
      ({ projectId, accountId, school }) =>
        expense(projectId, {
          date: `${MONTH}-10`,
          nature: 'saving',
          label: 'Rentrée',
          amount: 30000,
          budgetId: school,
          bankAccountId: accountId,
          details: [
            { label: 'Cahiers', amount: 10000 },
            { label: 'Uniforme', amount: 8000 },
            { label: 'Stylos', amount: 2000 },
          ],
        }),
    ],
    ['a new expense at the end of the month', ({ projectId }) => expense(projectId, { date: `${MONTH}-31`, amount: 400 })],
    ['a new expense on the first of the month', ({ projectId }) => expense(projectId, { date: `${MONTH}-01`, amount: 400 })],
    [
      'an expense moved to another date, budget and amount',
      ({ projectId, rice, school }) =>
        expense(projectId, {
          id: rice,
          date: `${MONTH}-25`,
          amount: 6000,
          label: 'Riz',
          budgetId: school,
          details: [{ label: 'Sac', amount: 6000 }],
        }),
    ],
  ])('shows after %s what the month read again shows', async (_case, input) => {
    const month = await givenMonth();
    const before = await shownNow(month.projectId);
    const { id, change } = await saveExpenseChanging(input(month), MONTH);
    expect(shownAfter(before, id, MONTH, change)).toEqual(await shownNow(month.projectId));
  });

  it('shows after a deletion what the month read again shows, and leaves the other rows the same objects', async () => {
    const { projectId, rice } = await givenMonth();
    const before = await shownNow(projectId);
    const after = shownAfter(before, rice, MONTH, await deleteExpenseChanging(rice, projectId, MONTH));
    expect(after).toEqual(await shownNow(projectId));
    expect(after.expenses.map((row) => row.label)).toEqual(['Huile', 'Pain']);
    after.expenses.forEach((row) => expect(before.expenses).toContain(row));
    expect(after.availability).toMatchObject({ carryIn: 19300, expense: 2100, available: 117200 });
  });

  it('rejects with the database’s text and writes nothing when a save is refused', async () => {
    const { projectId } = await givenMonth();
    const memberId = await givenMember({ projectId, name: 'Rabe' });
    await deleteMember(memberId);
    const before = await shownNow(projectId);
    const refusal = await saveExpenseChanging(expense(projectId, { memberId, details: [{ label: 'Riz', amount: 500 }] }), MONTH).then(
      () => 'saved',
      (error: unknown) => String(error),
    );
    expect(refusal).toBe('error returned from database: (code: 787) FOREIGN KEY constraint failed');
    expect(await shownNow(projectId)).toEqual(before);
  });
});
