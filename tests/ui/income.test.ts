import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createIncome, deleteIncome, listIncomes, monthAvailability, updateIncome } from '../../ui/ledger/income';
import { execute, select } from '../../ui/store/gateway';
import { givenAccount, givenExpense, givenIncome, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(() => store.dispose());

describe('monthAvailability', () => {
  let projectId: number;
  beforeAll(async () => {
    projectId = await givenProject();
    await givenIncome({ projectId, date: '2024-02-29', amount: 9000 });
    await givenIncome({ projectId, date: '2025-02-28', amount: 100000 });
    await givenIncome({ projectId, date: '2025-03-01', amount: 20000 });
    await givenIncome({ projectId, date: '2025-03-31', amount: 5000 });
    await givenIncome({ projectId, date: '2025-04-01', amount: 7000 });
    await givenExpense({ projectId, date: '2025-01-15', amount: 30000 });
    await givenExpense({ projectId, date: '2025-03-15', amount: 40000, nature: 'saving' });
    await givenExpense({ projectId, date: '2025-03-31', amount: 1000, nature: 'family_debt' });
    // Another household's money never counts here.
    const other = await givenProject();
    await givenIncome({ projectId: other, date: '2025-03-10', amount: 777 });
    await givenExpense({ projectId: other, date: '2025-02-10', amount: 555 });
  });

  it.each([
    // The income of 28 February is carried over into March; those of 1 and 31 March count in March.
    { month: '2025-03', carryIn: 9000 + 100000 - 30000, income: 25000, expense: 41000, available: 79000 + 25000 - 41000 },
    { month: '2025-04', carryIn: 63000, income: 7000, expense: 0, available: 70000 },
    { month: '2025-02', carryIn: 9000 - 30000, income: 100000, expense: 0, available: 79000 },
    { month: '2024-02', carryIn: 0, income: 9000, expense: 0, available: 9000 },
    { month: '2024-03', carryIn: 9000, income: 0, expense: 0, available: 9000 },
    { month: '2030-01', carryIn: 63000 + 7000, income: 0, expense: 0, available: 70000 },
    { month: '', carryIn: 0, income: 0, expense: 0, available: 0 },
  ])('$month: carry-over $carryIn, incomes $income, expenses $expense', async ({ month, ...expected }) => {
    expect(await monthAvailability(projectId, month)).toEqual(expected);
  });

  it('gives four zeros to a project without money', async () => {
    expect(await monthAvailability(await givenProject(), '2025-03')).toEqual({ carryIn: 0, income: 0, expense: 0, available: 0 });
  });

  it('goes below zero when the month spends more than it has', async () => {
    const poor = await givenProject();
    await givenIncome({ projectId: poor, date: '2025-05-02', amount: 1000 });
    await givenExpense({ projectId: poor, date: '2025-05-03', amount: 4000 });
    expect(await monthAvailability(poor, '2025-05')).toEqual({ carryIn: 0, income: 1000, expense: 4000, available: -3000 });
    expect((await monthAvailability(poor, '2025-06')).carryIn).toBe(-3000);
  });
});

describe('listIncomes', () => {
  let projectId: number;
  const ids: Record<string, number> = {};
  beforeAll(async () => {
    projectId = await givenProject();
    ids.salary = await givenIncome({ projectId, date: '2025-03-05', amount: 500000, label: 'SALAIRE Rakoto' });
    ids.shop = await givenIncome({ projectId, date: '2025-03-20', amount: 80000, label: 'Commerce', note: 'marché du samedi' });
    ids.loan = await givenIncome({ projectId, date: '2025-03-05', amount: 30000, label: 'Élan remboursé', note: '100% rendu' });
    ids.other = await givenIncome({ projectId, date: '2025-04-01', amount: 1000, label: 'Salaire avril' });
  });

  const labels = async (search?: string) => (await listIncomes(projectId, '2025-03', search)).map((income) => income.label);

  it('lists the month latest first, and on one date the later-created first', async () => {
    expect(await labels()).toEqual(['Commerce', 'Élan remboursé', 'SALAIRE Rakoto']);
  });

  it.each([
    { search: '%', found: ['Commerce', 'Élan remboursé', 'SALAIRE Rakoto'] },
    { search: 'salaire', found: ['SALAIRE Rakoto'] },
    { search: 'MARCHÉ', found: [] }, // case is ignored for A to Z only: É is not é
    { search: 'MARCHé', found: ['Commerce'] },
    { search: 'élan', found: [] },
    { search: 'Élan', found: ['Élan remboursé'] },
    { search: 'c_mmerce', found: ['Commerce'] },
    { search: '100%', found: ['Élan remboursé'] },
    { search: ' salaire', found: [] }, // used as typed, not trimmed
    { search: 'avril', found: [] },
  ])('search "$search" finds $found', async ({ search, found }) => {
    expect(await labels(search)).toEqual(found);
  });

  it('lists nothing for an emptied month field', async () => {
    expect(await listIncomes(projectId, '')).toEqual([]);
  });
});

describe('writing incomes', () => {
  it('trims the label and note it stores and changes them in place', async () => {
    const projectId = await givenProject();
    const input = { projectId, date: '2025-03-02', sourceType: 'other', label: '  Vente  ', amount: 1500, note: ' poulets ' };
    const { lastInsertId } = await createIncome(input);
    const [created] = await listIncomes(projectId, '2025-03');
    expect(created).toMatchObject({ id: lastInsertId, label: 'Vente', note: 'poulets', amount: 1500, source_type: 'other' });

    await updateIncome(lastInsertId, {
      ...input,
      date: '2025-04-09',
      sourceType: 'debt_paid_to_family',
      label: ' Prêt ',
      amount: 2000,
      note: '',
    });
    expect(await listIncomes(projectId, '2025-03')).toEqual([]);
    expect(await listIncomes(projectId, '2025-04')).toMatchObject([
      { id: lastInsertId, date: '2025-04-09', source_type: 'debt_paid_to_family', label: 'Prêt', amount: 2000, note: '' },
    ]);
  });

  it('leaves an income owned by a bank withdrawal unchanged, and deleting it removes the movement', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId, opening: 100000 });
    const incomeId = await givenIncome({ projectId, date: '2025-03-03', amount: 20000, label: 'Retrait', sourceType: 'bank_withdrawal' });
    await execute(
      "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_income_id) VALUES(?,?,'withdrawal',?,?,?)",
      [accountId, '2025-03-03', 20000, 'Retrait', incomeId],
    );

    const result = await updateIncome(incomeId, {
      projectId,
      date: '2025-03-04',
      sourceType: 'other',
      label: 'Autre',
      amount: 1,
      note: '',
    });
    expect(result.rowsAffected).toBe(0);
    expect(await listIncomes(projectId, '2025-03')).toMatchObject([{ id: incomeId, label: 'Retrait', amount: 20000 }]);

    await deleteIncome(incomeId);
    expect(await listIncomes(projectId, '2025-03')).toEqual([]);
    expect(await select('SELECT id FROM bank_transactions WHERE bank_account_id=?', [accountId])).toEqual([]);
  });

  it('refuses an amount of zero at the store', async () => {
    const projectId = await givenProject();
    await expect(createIncome({ projectId, date: '2025-03-02', sourceType: 'other', label: 'x', amount: 0, note: '' })).rejects.toMatch(
      /^error returned from database: \(code: 275\)/,
    );
  });
});
