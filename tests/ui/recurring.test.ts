import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ALREADY_HANDLED,
  dueDate,
  enterRecurring,
  listRecurring,
  pendingRecurring,
  saveRecurring,
  setRecurringActive,
  skipRecurring,
  type RecurringInput,
} from '../../ui/recurring/recurring';
import { listBankAccounts } from '../../ui/ledger/banks';
import { deleteExpense } from '../../ui/ledger/expenses';
import { deleteIncome } from '../../ui/ledger/income';
import { select } from '../../ui/store/gateway';
import { refusingInserts } from '../support/faults';
import { givenAccount, givenBudget, givenMember, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

const template = (projectId: number, fields: Partial<RecurringInput> = {}): RecurringInput => ({
  projectId,
  kind: 'expense',
  label: 'Loyer',
  amount: 250000,
  dayOfMonth: 5,
  sourceType: 'monthly_income',
  category: 'Logement',
  nature: 'expense',
  memberId: null,
  bankAccountId: null,
  ...fields,
});

describe('dueDate', () => {
  it.each([
    ['2025-03', 5, '2025-03-05'],
    ['2025-02', 31, '2025-02-28'],
    ['2024-02', 30, '2024-02-29'],
    ['2025-04', 31, '2025-04-30'],
  ])('%s, day %i → %s', (month, day, date) => {
    expect(dueDate(month, day)).toBe(date);
  });
});

async function templateId(input: RecurringInput) {
  return (await saveRecurring(input)).lastInsertId;
}

describe('recurring entries of a month', () => {
  it('enters an expense under the month’s budget of its category, with its member, once', async () => {
    const projectId = await givenProject();
    const memberId = await givenMember({ projectId, name: 'Hery' });
    const budgetId = await givenBudget({ projectId, month: '2025-03', category: 'Logement' });
    await templateId(template(projectId, { memberId }));
    const [pending] = await pendingRecurring(projectId, '2025-03');

    await enterRecurring(pending, '2025-03', pending.amount);
    await expect(enterRecurring(pending, '2025-03', pending.amount)).rejects.toBe(ALREADY_HANDLED);

    expect(
      await select('SELECT date,budget_id,nature,label,amount,member_id FROM actual_expenses WHERE project_id=?', [projectId]),
    ).toEqual([{ date: '2025-03-05', budget_id: budgetId, nature: 'expense', label: 'Loyer', amount: 250000, member_id: memberId }]);
    expect(await pendingRecurring(projectId, '2025-03')).toEqual([]);
    // April still waits for the user.
    expect((await pendingRecurring(projectId, '2025-04')).map((entry) => entry.label)).toEqual(['Loyer']);
  });

  it('offers a suspended template no more, keeps what it entered, and offers it again once taken up', async () => {
    const projectId = await givenProject();
    const otherProject = await givenProject();
    const id = await templateId(template(projectId));
    const [pending] = await pendingRecurring(projectId, '2025-03');
    await enterRecurring(pending, '2025-03', pending.amount);

    // Another project's page cannot suspend it.
    await setRecurringActive(id, otherProject, false);
    expect((await pendingRecurring(projectId, '2025-04')).map((entry) => entry.id)).toEqual([id]);

    await setRecurringActive(id, projectId, false);
    expect(await pendingRecurring(projectId, '2025-04')).toEqual([]);
    expect((await listRecurring(projectId)).map((entry) => [entry.id, entry.active])).toEqual([[id, 0]]);
    expect(await select('SELECT COUNT(*) n FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([{ n: 1 }]);

    await setRecurringActive(id, projectId, true);
    expect((await pendingRecurring(projectId, '2025-04')).map((entry) => entry.id)).toEqual([id]);
    expect(await pendingRecurring(projectId, '2025-03')).toEqual([]);
  });

  it('enters an income with a changed amount, and offers it again once that income is deleted', async () => {
    const projectId = await givenProject();
    await templateId(template(projectId, { kind: 'income', label: 'Salaire', amount: 900000, dayOfMonth: 31 }));
    const [pending] = await pendingRecurring(projectId, '2025-02');
    await enterRecurring(pending, '2025-02', 950000);
    const incomes = await select<{ id: number; date: string; amount: number; source_type: string }>(
      'SELECT id,date,amount,source_type FROM income_sources WHERE project_id=?',
      [projectId],
    );
    expect(incomes.map(({ date, amount, source_type }) => ({ date, amount, source_type }))).toEqual([
      { date: '2025-02-28', amount: 950000, source_type: 'monthly_income' },
    ]);
    await deleteIncome(incomes[0].id);
    expect((await pendingRecurring(projectId, '2025-02')).map((entry) => entry.label)).toEqual(['Salaire']);
  });

  it('enters a saving with its deposit into the chosen account', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId, opening: 1000 });
    await templateId(
      template(projectId, { label: 'Épargne', amount: 40000, nature: 'saving', bankAccountId: accountId, category: 'Épargne' }),
    );
    const [pending] = await pendingRecurring(projectId, '2025-03');
    await enterRecurring(pending, '2025-03', pending.amount);
    expect((await listBankAccounts(projectId))[0].balance).toBe(41000);
    const [expense] = await select<{ id: number }>('SELECT id FROM actual_expenses WHERE project_id=?', [projectId]);
    await deleteExpense(expense.id);
    expect((await listBankAccounts(projectId))[0].balance).toBe(1000);
    expect(await pendingRecurring(projectId, '2025-03')).toHaveLength(1);
  });

  it('skips a template for one month only and enters nothing', async () => {
    const projectId = await givenProject();
    await templateId(template(projectId));
    const [pending] = await pendingRecurring(projectId, '2025-03');
    await skipRecurring(pending, '2025-03');
    await expect(skipRecurring(pending, '2025-03')).rejects.toBe(ALREADY_HANDLED);
    expect(await pendingRecurring(projectId, '2025-03')).toEqual([]);
    expect(await pendingRecurring(projectId, '2025-04')).toHaveLength(1);
    expect(await select('SELECT id FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([]);
  });

  it('leaves neither the entry nor the month’s record when the deposit is refused', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId });
    await templateId(template(projectId, { nature: 'saving', bankAccountId: accountId }));
    const [pending] = await pendingRecurring(projectId, '2025-03');
    await refusingInserts('bank_transactions', async () => {
      await expect(enterRecurring(pending, '2025-03', 1000)).rejects.toMatch(/refusé pour le test/);
    });
    expect(await select('SELECT id FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([]);
    expect(await pendingRecurring(projectId, '2025-03')).toHaveLength(1);
    expect(await listRecurring(projectId)).toHaveLength(1);
  });

  it('keeps templates to their project', async () => {
    const projectId = await givenProject();
    const other = await givenProject();
    await templateId(template(other));
    expect(await pendingRecurring(projectId, '2025-03')).toEqual([]);
  });
});
