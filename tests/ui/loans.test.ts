import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  deleteLoan,
  listLoans,
  listRepayments,
  loanTotals,
  recordRepayment,
  saveLoan,
  tooMuch,
  type LoanInput,
} from '../../ui/loans/loans';
import { monthAvailability } from '../../ui/ledger/income';
import { execute, select } from '../../ui/store/gateway';
import { givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

const loan = (projectId: number, fields: Partial<LoanInput> = {}): LoanInput => ({
  projectId,
  direction: 'owed',
  person: 'Rakoto',
  amount: 100000,
  date: '2025-03-01',
  dueDate: '2025-06-30',
  note: '',
  ...fields,
});

async function givenLoan(input: LoanInput) {
  await saveLoan(input);
  const loans = await listLoans(input.projectId);
  return loans.find((candidate) => candidate.person === input.person.trim())!;
}

describe('loans and their repayments', () => {
  it('records received repayments as incomes of their month until the loan is repaid, then refuses more', async () => {
    const projectId = await givenProject();
    const lent = await givenLoan(loan(projectId));
    await recordRepayment(projectId, lent, '2025-04-05', 30000);
    const [after] = await listLoans(projectId);
    expect([after.repaid, after.remaining]).toEqual([30000, 70000]);
    expect((await monthAvailability(projectId, '2025-04')).income).toBe(30000);
    expect(await select('SELECT source_type,label,debt_id FROM income_sources WHERE project_id=?', [projectId])).toEqual([
      { source_type: 'debt_paid_to_family', label: 'Remboursement de Rakoto', debt_id: lent.id },
    ]);

    await expect(recordRepayment(projectId, lent, '2025-04-06', 70001)).rejects.toBe(tooMuch(70000));
    await recordRepayment(projectId, lent, '2025-05-05', 70000);
    const [closed] = await listLoans(projectId);
    expect(closed.remaining).toBe(0);
    await expect(recordRepayment(projectId, lent, '2025-05-06', 1)).rejects.toBe(tooMuch(0));
    expect((await listRepayments(lent.id)).map((r) => [r.date, r.amount])).toEqual([
      ['2025-04-05', 30000],
      ['2025-05-05', 70000],
    ]);
  });

  it('records paid repayments as expenses the family owes, and two quick presses never repay more than the loan', async () => {
    const projectId = await givenProject();
    const borrowed = await givenLoan(loan(projectId, { direction: 'owing', person: 'Soa', amount: 50000 }));
    const results = await Promise.allSettled([
      recordRepayment(projectId, borrowed, '2025-03-20', 50000),
      recordRepayment(projectId, borrowed, '2025-03-20', 50000),
    ]);
    expect(results.map((r) => r.status).sort()).toEqual(['fulfilled', 'rejected']);
    expect(await select('SELECT nature,label,amount FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([
      { nature: 'family_debt', label: 'Remboursement à Soa', amount: 50000 },
    ]);
    expect((await monthAvailability(projectId, '2025-03')).expense).toBe(50000);
  });

  it('counts what version 1 recorded as paid, and totals what is owed each way', async () => {
    const projectId = await givenProject();
    await execute("INSERT INTO debts(project_id,direction,person,total_amount,paid_amount) VALUES(?,'owing','Ancien',40000,15000)", [
      projectId,
    ]);
    const lent = await givenLoan(loan(projectId, { amount: 80000 }));
    await recordRepayment(projectId, lent, '2025-03-15', 20000);
    expect(await loanTotals(projectId)).toEqual({ owedToFamily: 60000, owedByFamily: 25000, count: 2 });
    const legacy = (await listLoans(projectId)).find((l) => l.person === 'Ancien')!;
    expect([legacy.repaid, legacy.remaining, legacy.lent_on]).toEqual([15000, 25000, null]);
  });

  it('deleting a loan removes its repayments with it', async () => {
    const projectId = await givenProject();
    const lent = await givenLoan(loan(projectId));
    await recordRepayment(projectId, lent, '2025-03-15', 20000);
    await deleteLoan(lent.id);
    expect(await select('SELECT id FROM income_sources WHERE project_id=?', [projectId])).toEqual([]);
    expect(await loanTotals(projectId)).toEqual({ owedToFamily: 0, owedByFamily: 0, count: 0 });
  });

  it('refuses a repayment against another project’s loan', async () => {
    const projectId = await givenProject();
    const other = await givenProject();
    const lent = await givenLoan(loan(other));
    await expect(recordRepayment(projectId, lent, '2025-03-15', 1000)).rejects.toBe(tooMuch(0));
    expect(await select('SELECT id FROM income_sources WHERE project_id IN (?,?)', [projectId, other])).toEqual([]);
  });
});

describe('values no dialog lets through', () => {
  it.each([
    { case: 'a fractional amount', fields: { amount: 1.5 } },
    { case: 'a loan date that does not exist', fields: { date: '2025-02-30' } },
    { case: 'a five-digit due year', fields: { dueDate: '20251-01-01' } },
  ])('refuses $case and writes nothing', async ({ fields }) => {
    const projectId = await givenProject();
    await expect(saveLoan(loan(projectId, fields))).rejects.toMatch(/^Valeur refusée : /);
    expect(await listLoans(projectId)).toEqual([]);
  });

  it('refuses a repayment dated on no real day', async () => {
    const projectId = await givenProject();
    const lent = await givenLoan(loan(projectId));
    await expect(recordRepayment(projectId, lent, '2025-13-01', 1000)).rejects.toMatch(/^Valeur refusée : /);
    expect(await listRepayments(lent.id)).toEqual([]);
  });
});
