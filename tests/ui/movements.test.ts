import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { givenStore } from '../support/webHost';
import { execute, select } from '../../ui/store/gateway';
import {
  ACCOUNT_NOT_IN_PROJECT,
  deleteBankMovement,
  listBankMovements,
  recordBankMovement,
  type BankMovementInput,
} from '../../ui/ledger/movements';
import { listExpenses, saveExpense } from '../../ui/ledger/expenses';
import { listBankAccounts } from '../../ui/ledger/banks';
import { givenAccount, givenBudget, givenMovement, givenProject } from '../support/household';
import { listBudgets } from '../../ui/ledger/budgets';
import { listIncomes, monthAvailability } from '../../ui/ledger/income';

const MONTH = '2025-03';
let store: Awaited<ReturnType<typeof givenStore>>;

beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

async function givenAccountWith(projectId: number, opening: number, bankName = 'BNI') {
  return (await givenAccount({ projectId, bankName, number: '001', opening })).accountId;
}

function movement(projectId: number, bankAccountId: number, fields: Partial<BankMovementInput> = {}): BankMovementInput {
  return { projectId, bankAccountId, date: `${MONTH}-15`, type: 'deposit', amount: 1000, description: '', budgetId: null, ...fields };
}

async function balanceOf(projectId: number, accountId: number): Promise<number> {
  return (await listBankAccounts(projectId)).find((account) => account.id === accountId)!.balance;
}

async function rowCounts() {
  const [row] = await select<{ expenses: number; incomes: number; movements: number }>(
    'SELECT (SELECT COUNT(*) FROM actual_expenses) expenses,(SELECT COUNT(*) FROM income_sources) incomes,(SELECT COUNT(*) FROM bank_transactions) movements',
  );
  return row;
}

describe('recordBankMovement', () => {
  it('accepts a withdrawal of exactly the balance and refuses one more Ariary, naming the balance in plain digits', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 100000);
    const before = await rowCounts();
    await expect(recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', amount: 100001 }))).rejects.toBe(
      'Solde insuffisant. Solde disponible : 100000 Ar.',
    );
    expect(await rowCounts()).toEqual(before);

    await recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', amount: 100000 }));
    expect(await balanceOf(projectId, accountId)).toBe(0);
    await expect(recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', amount: 1 }))).rejects.toBe(
      'Solde insuffisant. Solde disponible : 0 Ar.',
    );
  });

  it('counts a deposit dated next month in the balance at once', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    await recordBankMovement(movement(projectId, accountId, { date: '2025-04-20', amount: 50000 }));
    await recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', date: `${MONTH}-02`, amount: 50000 }));
    expect(await balanceOf(projectId, accountId)).toBe(0);
  });

  it.each([
    ['of another project', true],
    ['that does not exist', false],
  ])('refuses an account %s and writes nothing', async (_what, exists) => {
    const projectId = await givenProject();
    const otherProject = await givenProject();
    const foreignAccount = exists ? await givenAccountWith(otherProject, 500000) : 987654;
    const before = await rowCounts();
    for (const type of ['deposit', 'withdrawal'] as const) {
      await expect(recordBankMovement(movement(projectId, foreignAccount, { type, amount: 10 }))).rejects.toBe(ACCOUNT_NOT_IN_PROJECT);
    }
    expect(await rowCounts()).toEqual(before);
  });

  it('pairs a deposit with a saving expense of the account, tied to the chosen saving budget', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    const budgetId = await givenBudget({
      projectId,
      month: MONTH,
      category: 'Épargne',
      nature: 'saving',
      planned: 80000,
      savingsAccountId: accountId,
    });
    await recordBankMovement(movement(projectId, accountId, { amount: 30000, description: '  Tontine ', budgetId }));

    const [expense] = await listExpenses(projectId, MONTH);
    expect(expense).toMatchObject({
      date: `${MONTH}-15`,
      nature: 'saving',
      label: 'Tontine',
      amount: 30000,
      note: 'Dépôt créé depuis Épargne à la banque',
      bank_account_id: accountId,
      budget_id: budgetId,
      member_id: null,
    });
    const [listed] = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`, 0);
    expect(listed).toMatchObject({
      id: expense.bank_transaction_id,
      type: 'deposit',
      amount: 30000,
      description: 'Tontine',
      linked_expense_id: expense.id,
      linked_income_id: null,
      bank_name: 'BNI',
      account_number: '001',
    });
    expect((await listBudgets(projectId, MONTH))[0].spent).toBe(30000);
    expect(await monthAvailability(projectId, MONTH)).toMatchObject({ expense: 30000, available: -30000 });
    expect(await balanceOf(projectId, accountId)).toBe(30000);
  });

  it('pairs a withdrawal with an income of type bank_withdrawal in the month of its date', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 70000);
    await recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', amount: 20000, description: 'Frais de santé' }));
    const [income] = await listIncomes(projectId, MONTH);
    expect(income).toMatchObject({
      source_type: 'bank_withdrawal',
      label: 'Frais de santé',
      amount: 20000,
      note: 'Retrait créé depuis Épargne à la banque',
      date: `${MONTH}-15`,
    });
    const [listed] = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`);
    expect(listed).toMatchObject({
      type: 'withdrawal',
      linked_income_id: income.id,
      linked_expense_id: null,
      description: 'Frais de santé',
    });
    expect(await monthAvailability(projectId, MONTH)).toMatchObject({ income: 20000, available: 20000 });
    expect(await balanceOf(projectId, accountId)).toBe(50000);
  });

  it.each([
    ['deposit', 'Épargne déposée'],
    ['withdrawal', 'Retrait bancaire'],
  ] as const)('gives a %s typed as spaces only the description "%s" on both sides', async (type, expected) => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 5000);
    await recordBankMovement(movement(projectId, accountId, { type, amount: 100, description: '   ' }));
    const [listed] = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`);
    expect(listed.description).toBe(expected);
    const paired = type === 'deposit' ? (await listExpenses(projectId, MONTH))[0].label : (await listIncomes(projectId, MONTH))[0].label;
    expect(paired).toBe(expected);
  });
});

describe('a deposit made from the bank page, changed on the expenses page', () => {
  it('gets its movement rewritten from the expense, and loses it when it stops being a saving', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    await recordBankMovement(movement(projectId, accountId, { amount: 4000, description: 'Dépôt' }));
    const [expense] = await listExpenses(projectId, MONTH);
    const firstMovement = expense.bank_transaction_id;

    const change = {
      projectId,
      date: expense.date,
      budgetId: null,
      nature: 'saving',
      label: 'Dépôt corrigé',
      amount: 6000,
      note: expense.note,
      bankAccountId: accountId,
      memberId: null,
      details: [],
    };
    await saveExpense({ id: expense.id, ...change });
    const [moved] = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`);
    expect(moved).toMatchObject({ linked_expense_id: expense.id, amount: 6000, description: 'Dépôt corrigé' });
    expect(moved.id).not.toBe(firstMovement);
    expect(await balanceOf(projectId, accountId)).toBe(6000);

    await saveExpense({ id: expense.id, ...change, nature: 'expense', bankAccountId: null });
    expect(await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`)).toEqual([]);
    expect(await balanceOf(projectId, accountId)).toBe(0);
  });
});

describe('deleteBankMovement', () => {
  it.each([
    ['a deposit', 'deposit', 'SELECT COUNT(*) count FROM actual_expenses WHERE project_id=?'],
    ['a withdrawal', 'withdrawal', 'SELECT COUNT(*) count FROM income_sources WHERE project_id=?'],
  ] as const)('deletes %s with its paired entry and gives the balance back', async (_what, type, pairedCount) => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 10000);
    await recordBankMovement(movement(projectId, accountId, { type, amount: 2500 }));
    const [listed] = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`);
    await deleteBankMovement(listed.id);
    expect(await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`)).toEqual([]);
    expect((await select<{ count: number }>(pairedCount, [projectId]))[0].count).toBe(0);
    expect(await balanceOf(projectId, accountId)).toBe(10000);
  });

  it('deletes a movement without any link alone', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    await recordBankMovement(movement(projectId, accountId, { amount: 700 }));
    const loose = await givenMovement({ accountId, type: 'deposit', amount: 300, date: `${MONTH}-03` });
    const before = await rowCounts();
    await deleteBankMovement(loose);
    expect(await rowCounts()).toEqual({ ...before, movements: before.movements - 1 });
    expect((await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`)).map((m) => m.amount)).toEqual([700]);
  });

  it('deletes the movement when its expense is deleted on its own', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    await recordBankMovement(movement(projectId, accountId, { amount: 900 }));
    const [expense] = await listExpenses(projectId, MONTH);
    await execute('DELETE FROM actual_expenses WHERE id=?', [expense.id]);
    expect(await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`)).toEqual([]);
  });
});

describe('listBankMovements', () => {
  it('keeps both ends of the range, newest first, and filters by bank', async () => {
    const projectId = await givenProject();
    const bniAccount = await givenAccountWith(projectId, 0, 'BNI');
    const mvola = await givenAccount({ projectId, bankName: 'MVola', number: '001' });
    const mvolaAccount = mvola.accountId;
    await givenAccount({ projectId, bankId: mvola.bankId, number: '002' });
    const dates: [number, string][] = [
      [bniAccount, '2025-02-28'],
      [bniAccount, `${MONTH}-01`],
      [mvolaAccount, `${MONTH}-31`],
      [bniAccount, `${MONTH}-31`],
      [mvolaAccount, '2025-04-01'],
    ];
    for (const [account, date] of dates)
      await recordBankMovement(movement(projectId, account, { date, amount: 100, description: `${date}` }));

    const all = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`, null);
    expect(all.map((m) => `${m.bank_name} ${m.date}`)).toEqual(['BNI 2025-03-31', 'MVola 2025-03-31', 'BNI 2025-03-01']);
    const onlyMvola = await listBankMovements(projectId, `${MONTH}-01`, `${MONTH}-31`, mvola.bankId);
    expect(onlyMvola.map((m) => m.date)).toEqual(['2025-03-31']);
    expect(await listBankMovements(await givenProject(), `${MONTH}-01`, `${MONTH}-31`)).toEqual([]);
  });
});

describe('movements made at once', () => {
  it('let only one of two withdrawals of the whole balance pass, each with its income or neither', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 1200);
    const before = await rowCounts();
    const outcomes = await Promise.allSettled([
      recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', amount: 1200 })),
      recordBankMovement(movement(projectId, accountId, { type: 'withdrawal', amount: 1200 })),
    ]);
    expect(outcomes.map((outcome) => outcome.status).sort()).toEqual(['fulfilled', 'rejected']);
    expect(outcomes.find((outcome) => outcome.status === 'rejected')).toMatchObject({
      reason: 'Solde insuffisant. Solde disponible : 0 Ar.',
    });
    expect(await balanceOf(projectId, accountId)).toBe(0);
    const after = await rowCounts();
    expect([after.incomes - before.incomes, after.movements - before.movements]).toEqual([1, 1]);
  });

  it('write neither the saving expense nor the deposit when the account is gone', async () => {
    const projectId = await givenProject();
    const accountId = await givenAccountWith(projectId, 0);
    const before = await rowCounts();
    const recording = recordBankMovement(movement(projectId, accountId, { amount: 700 }));
    // Deleted after the page read the account, before its transaction ran.
    const deleting = execute('DELETE FROM bank_accounts WHERE id=?', [accountId]);
    const refusal = await recording.then(
      () => 'recorded',
      (error: unknown) => String(error),
    );
    await deleting;
    expect(refusal).toBe('error returned from database: (code: 787) FOREIGN KEY constraint failed');
    expect(await rowCounts()).toEqual(before);
  });
});
