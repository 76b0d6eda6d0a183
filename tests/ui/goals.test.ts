import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  addContribution,
  checkContribution,
  deleteGoal,
  goalProgress,
  linkSaving,
  listGoals,
  listUnlinkedSavings,
  recordPayout,
  saveGoal,
  type GoalInput,
} from '../../ui/goals/goals';
import { listBankAccounts } from '../../ui/ledger/banks';
import { monthAvailability } from '../../ui/ledger/income';
import { select } from '../../ui/store/gateway';
import { givenAccount, givenExpense, givenProject } from '../support/household';
import { refusingInserts } from '../support/faults';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

const goal = (projectId: number, fields: Partial<GoalInput> = {}): GoalInput => ({
  projectId,
  name: 'Moto',
  kind: 'goal',
  targetAmount: 1200000,
  targetDate: '2025-12-31',
  color: '#0f766e',
  ...fields,
});

async function givenGoal(input: GoalInput) {
  const { lastInsertId } = await saveGoal(input);
  return (await listGoals(input.projectId)).find((g) => g.id === lastInsertId)!;
}

describe('checks and progress', () => {
  it.each([
    ['goal' as const, null, 'Choisissez le compte qui recevra cette épargne.'],
    ['tontine' as const, null, null],
    ['goal' as const, 3, null],
  ])('a contribution to a %s with account %s → %s', (kind, account, message) => {
    expect(
      checkContribution({
        projectId: 1,
        goal: { id: 1, name: 'x', kind },
        date: '2025-03-01',
        amount: 10,
        bankAccountId: account,
        memberId: null,
      }),
    ).toBe(message);
  });

  it.each([
    [
      { target_amount: 1200000, saved: 300000, target_date: '2025-12-31' },
      '2025-03',
      { saved: 300000, remaining: 900000, percent: 25, perMonth: 90000 },
    ],
    [{ target_amount: 1000, saved: 0, target_date: '2025-03-15' }, '2025-03', { saved: 0, remaining: 1000, percent: 0, perMonth: 1000 }],
    [{ target_amount: 1000, saved: 400, target_date: '2024-12-31' }, '2025-03', { saved: 400, remaining: 600, percent: 40, perMonth: 600 }],
    [{ target_amount: 1000, saved: 1500, target_date: null }, '2025-03', { saved: 1500, remaining: 0, percent: 100, perMonth: null }],
    [{ target_amount: 1000, saved: 1, target_date: '2025-05-01' }, '2025-03', { saved: 1, remaining: 999, percent: 0, perMonth: 333 }],
  ])('%o seen from %s → %o', (figures, month, expected) => {
    expect(goalProgress(figures, month)).toEqual(expected);
  });
});

describe('savings goals', () => {
  it('a saving towards a goal is an expense with its deposit, linked to the goal', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId, opening: 0 });
    const moto = await givenGoal(goal(projectId));
    await addContribution({ projectId, goal: moto, date: '2025-03-10', amount: 300000, bankAccountId: accountId, memberId: null });
    const [listed] = await listGoals(projectId);
    expect([listed.saved, listed.color, listed.target_date]).toEqual([300000, '#0f766e', '2025-12-31']);
    expect((await listBankAccounts(projectId))[0].balance).toBe(300000);
    expect((await monthAvailability(projectId, '2025-03')).expense).toBe(300000);
  });

  it('leaves no saving behind when its deposit is refused', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId });
    const moto = await givenGoal(goal(projectId));
    await refusingInserts('bank_transactions', async () => {
      await expect(
        addContribution({ projectId, goal: moto, date: '2025-03-10', amount: 5000, bankAccountId: accountId, memberId: null }),
      ).rejects.toMatch(/refusé pour le test/);
    });
    expect(await select('SELECT id FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([]);
    expect((await listGoals(projectId))[0].saved).toBe(0);
  });

  it('links an existing saving of the project, not an expense nor another project’s saving', async () => {
    const projectId = await givenProject();
    const other = await givenProject();
    const moto = await givenGoal(goal(projectId));
    const saving = await givenExpense({ projectId, date: '2025-03-02', amount: 7000, nature: 'saving' });
    const plain = await givenExpense({ projectId, date: '2025-03-02', amount: 9000 });
    const foreign = await givenExpense({ projectId: other, date: '2025-03-02', amount: 8000, nature: 'saving' });
    expect((await listUnlinkedSavings(projectId)).map((s) => s.id)).toEqual([saving]);
    for (const id of [saving, plain, foreign]) await linkSaving(projectId, moto.id, id);
    expect((await listGoals(projectId))[0].saved).toBe(7000);
    await deleteGoal(moto.id);
    expect(await select('SELECT goal_id FROM actual_expenses WHERE id=?', [saving])).toEqual([{ goal_id: null }]);
  });

  it('a tontine’s contributions are savings into no account and its payout is an income', async () => {
    const projectId = await givenProject();
    const tontine = await givenGoal(
      goal(projectId, { name: 'Tontine du quartier', kind: 'tontine', targetAmount: 600000, targetDate: '' }),
    );
    await addContribution({ projectId, goal: tontine, date: '2025-03-01', amount: 50000, bankAccountId: null, memberId: null });
    await recordPayout(projectId, tontine, '2025-03-28', 600000);
    const [listed] = await listGoals(projectId);
    expect([listed.kind, listed.saved, listed.received]).toEqual(['tontine', 50000, 600000]);
    expect(await select('SELECT nature,label,bank_account_id FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([
      { nature: 'saving', label: 'Cotisation Tontine du quartier', bank_account_id: null },
    ]);
    expect(await monthAvailability(projectId, '2025-03')).toMatchObject({ income: 600000, expense: 50000 });
  });
});
