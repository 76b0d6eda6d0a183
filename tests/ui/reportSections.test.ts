import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { periodBudgetLines, periodMemberLines } from '../../ui/summaries/report';
import { givenBudget, givenExpense, givenMember, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

describe('the report sections of a range', () => {
  it('budget lines: plans of the months the range touches, linked spending dated in the range, per category', async () => {
    const projectId = await givenProject();
    const marchFood = await givenBudget({ projectId, month: '2025-03', category: 'Alimentation', planned: 300000 });
    const aprilFood = await givenBudget({ projectId, month: '2025-04', category: 'Alimentation', planned: 200000 });
    const school = await givenBudget({ projectId, month: '2025-03', category: 'Écolage', planned: 100000 });
    await givenBudget({ projectId, month: '2025-05', category: 'Loisirs', planned: 50000 });
    const transport = await givenBudget({ projectId, month: '2025-04', category: 'Transport', planned: 0 });
    await givenExpense({ projectId, date: '2025-04-01', amount: 3000, budgetId: transport });
    await givenExpense({ projectId, date: '2025-03-10', amount: 120000, budgetId: marchFood });
    await givenExpense({ projectId, date: '2025-04-02', amount: 80000, budgetId: aprilFood });
    await givenExpense({ projectId, date: '2025-04-20', amount: 999, budgetId: aprilFood }); // after the range
    await givenExpense({ projectId, date: '2025-03-11', amount: 105000, budgetId: school });
    await givenExpense({ projectId, date: '2025-03-12', amount: 7000 }); // tied to no budget
    await givenBudget({ projectId: await givenProject(), month: '2025-03', category: 'Alimentation', planned: 1 });

    expect(await periodBudgetLines(projectId, '2025-03-01', '2025-04-15')).toEqual([
      { name: 'Alimentation', planned: 500000, spent: 200000 },
      // In French order, accents aside.
      { name: 'Écolage', planned: 100000, spent: 105000 },
      { name: 'Transport', planned: 0, spent: 3000 },
    ]);
    expect(await periodBudgetLines(projectId, '2025-06-01', '2025-06-30')).toEqual([]);
  });

  it('member lines: largest first, expenses of no member for the whole family', async () => {
    const projectId = await givenProject();
    const rasoa = await givenMember({ projectId, name: 'Rasoa' });
    const andry = await givenMember({ projectId, name: 'Andry' });
    await givenExpense({ projectId, date: '2025-03-01', amount: 5000, memberId: andry });
    await givenExpense({ projectId, date: '2025-03-02', amount: 90000, memberId: rasoa });
    await givenExpense({ projectId, date: '2025-03-03', amount: 20000 });
    await givenExpense({ projectId, date: '2025-03-04', amount: 30000, nature: 'family_debt' });
    await givenExpense({ projectId, date: '2025-04-01', amount: 1000000, memberId: andry });

    expect(await periodMemberLines(projectId, '2025-03-01', '2025-03-31')).toEqual([
      { memberId: rasoa, name: 'Rasoa', amount: 90000 },
      { memberId: null, name: 'Famille entière', amount: 50000 },
      { memberId: andry, name: 'Andry', amount: 5000 },
    ]);
  });
});
