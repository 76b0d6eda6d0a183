// Backups of a household that uses the copied budgets, recurring entries, transfers, loans and
// savings goals, and backups written before those existed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { select, type Row } from '../../ui/store/gateway';
import { startupProjects } from '../../ui/shell/startup';
import { BACKUP_TABLES, buildBackup, restoreBackup, type BackupDocument } from '../../ui/summaries/backup';
import { budgetsToCopy, copyBudgets } from '../../ui/ledger/budgetCopy';
import { enterRecurring, pendingRecurring, saveRecurring, skipRecurring } from '../../ui/recurring/recurring';
import { recordTransfer } from '../../ui/transfers/transfers';
import { listLoans, recordRepayment, saveLoan } from '../../ui/loans/loans';
import { addContribution, listGoals, recordPayout, saveGoal } from '../../ui/goals/goals';
import { givenAccount, givenBudget, givenMember, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

const utf8 = (text: string) => new TextEncoder().encode(text);

async function snapshot(): Promise<Record<string, Row[]>> {
  const tables: Record<string, Row[]> = {};
  for (const table of BACKUP_TABLES) tables[table] = await select(`SELECT * FROM ${table} ORDER BY rowid`);
  return tables;
}

/** One project using all five, through the pages' own data operations. */
async function givenHouseholdUsingEverything(): Promise<number> {
  const projectId = await givenProject('Famille Rabe');
  const memberId = await givenMember({ projectId, name: 'Hery' });
  const mvola = (await givenAccount({ projectId, bankName: 'MVola', number: '034', opening: 200000 })).accountId;
  const bni = (await givenAccount({ projectId, bankName: 'BNI', number: '001' })).accountId;
  await givenBudget({ projectId, month: '2025-02', category: 'Logement', planned: 250000 });
  await copyBudgets(projectId, '2025-03', await budgetsToCopy(projectId, '2025-03'));

  await saveRecurring({
    projectId,
    kind: 'expense',
    label: 'Loyer',
    amount: 250000,
    dayOfMonth: 5,
    sourceType: 'monthly_income',
    category: 'Logement',
    nature: 'expense',
    memberId,
    bankAccountId: null,
  });
  await saveRecurring({
    projectId,
    kind: 'income',
    label: 'Salaire',
    amount: 900000,
    dayOfMonth: 1,
    sourceType: 'monthly_income',
    category: '',
    nature: 'expense',
    memberId: null,
    bankAccountId: null,
  });
  const [salary, rent] = await pendingRecurring(projectId, '2025-03');
  await enterRecurring(salary, '2025-03', 950000);
  await skipRecurring(rent, '2025-03');

  await recordTransfer({ projectId, date: '2025-03-10', fromAccountId: mvola, toAccountId: bni, amount: 80000, fee: 1200, note: '' });

  await saveLoan({
    projectId,
    direction: 'owed',
    person: 'Rakoto',
    amount: 100000,
    date: '2025-01-10',
    dueDate: '2025-06-30',
    note: 'moto',
  });
  const [loan] = await listLoans(projectId);
  await recordRepayment(projectId, loan, '2025-03-12', 40000);

  await saveGoal({ projectId, name: 'Tontine', kind: 'tontine', targetAmount: 300000, targetDate: '2025-12-31', color: '#db2777' });
  const [tontine] = await listGoals(projectId);
  await addContribution({ projectId, goal: tontine, date: '2025-03-02', amount: 25000, bankAccountId: null, memberId });
  await recordPayout(projectId, tontine, '2025-03-30', 300000);
  await saveGoal({ projectId, name: 'Moto', kind: 'goal', targetAmount: 2000000, targetDate: '', color: '#0f766e' });
  const moto = (await listGoals(projectId)).find((goal) => goal.name === 'Moto')!;
  await addContribution({ projectId, goal: moto, date: '2025-03-03', amount: 50000, bankAccountId: bni, memberId: null });
  return projectId;
}

describe('a backup of a household using the newer pages', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeAll(async () => {
    store = await givenStore();
    await startupProjects();
  });
  afterAll(async () => {
    await store?.dispose();
  });

  it('restores exactly, into another database, and replays no recurring entry', async () => {
    const projectId = await givenHouseholdUsingEverything();
    const before = await snapshot();
    for (const table of ['recurring_entries', 'recurring_entry_months', 'account_transfers'])
      expect(before[table].length).toBeGreaterThan(0);
    const bytes = utf8((await buildBackup()).text);

    const other = await givenStore();
    try {
      await restoreBackup(bytes);
      expect(await snapshot()).toEqual(before);
      expect(await select('PRAGMA foreign_key_check')).toEqual([]);
      // The month's two templates were entered and skipped before the backup: nothing waits, nothing was added.
      expect(await pendingRecurring(projectId, '2025-03')).toEqual([]);
    } finally {
      await other.dispose();
    }
  });
});

describe('a backup written before the newer pages', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeAll(async () => {
    store = await givenStore();
    await startupProjects();
  });
  afterAll(async () => {
    await store?.dispose();
  });

  it('restores: its nineteen tables come back, the newer columns stay empty and the newer tables hold nothing', async () => {
    const previous: BackupDocument = {
      application: 'Kolvanto',
      version: 3,
      exportedAt: '2025-03-31T08:00:00.000Z',
      data: {
        projects: [{ id: 4, name: 'Famille', description: '', color: '#0f766e', archived: 0, created_at: '2025-01-01 08:00:00' }],
        family_members: [],
        accounts: [],
        categories: [],
        banks: [{ id: 2, project_id: 4, name: 'BNI', institution_type: 'bank', created_at: '2025-01-01 08:00:00' }],
        bank_accounts: [
          { id: 3, bank_id: 2, account_number: '001', holder: '', opening_balance: 1000, active: 1, created_at: '2025-01-01 08:00:00' },
        ],
        custom_budget_categories: [],
        income_sources: [
          {
            id: 5,
            project_id: 4,
            date: '2025-03-01',
            source_type: 'monthly_income',
            label: 'Salaire',
            amount: 900000,
            note: '',
            created_at: '2025-03-01 08:00:00',
          },
        ],
        budget_items: [],
        budget_details: [],
        actual_expenses: [
          {
            id: 6,
            project_id: 4,
            date: '2025-03-02',
            budget_id: null,
            nature: 'saving',
            label: 'Épargne',
            amount: 1000,
            note: '',
            bank_account_id: 3,
            created_at: '2025-03-02 08:00:00',
            member_id: null,
          },
        ],
        expense_details: [],
        bank_transactions: [
          {
            id: 7,
            bank_account_id: 3,
            date: '2025-03-02',
            type: 'deposit',
            amount: 1000,
            description: '',
            linked_expense_id: 6,
            linked_income_id: null,
            created_at: '2025-03-02 08:00:00',
          },
        ],
        transactions: [],
        budgets: [],
        recurring_transactions: [],
        debts: [
          {
            id: 8,
            project_id: 4,
            direction: 'owed',
            person: 'Soa',
            total_amount: 5000,
            paid_amount: 1000,
            due_date: null,
            note: '',
            status: 'open',
            created_at: '2025-02-01 08:00:00',
          },
        ],
        savings_goals: [
          { id: 9, project_id: 4, name: 'Vélo', target_amount: 250000, saved_amount: 0, target_date: null, color: '#7c3aed' },
        ],
        settings: [],
      },
    };
    await restoreBackup(utf8(JSON.stringify(previous, null, 2)));
    const after = await snapshot();
    expect(after.income_sources).toEqual([{ ...previous.data.income_sources[0], debt_id: null, goal_id: null }]);
    expect(after.actual_expenses).toEqual([{ ...previous.data.actual_expenses[0], transfer_id: null, debt_id: null, goal_id: null }]);
    expect(after.bank_transactions).toEqual([{ ...previous.data.bank_transactions[0], transfer_id: null }]);
    expect(after.debts).toEqual([{ ...previous.data.debts[0], lent_on: null }]);
    expect(after.savings_goals).toEqual([{ ...previous.data.savings_goals[0], kind: 'goal' }]);
    for (const table of ['recurring_entries', 'recurring_entry_months', 'account_transfers']) expect(after[table]).toEqual([]);
    const [loan] = await listLoans(4);
    expect([loan.repaid, loan.remaining]).toEqual([1000, 4000]);
  });
});
