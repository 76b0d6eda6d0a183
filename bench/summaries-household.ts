// A long-lived household for the summaries benchmark: rows with their ids, built in memory
// and loaded through the bridge in multi-row INSERTs.
import type { BackupData } from '../ui/summaries/backup';

const pad = (n: number) => String(n).padStart(2, '0');

/** A deterministic pseudo-random sequence, so every run measures the same data. */
function sequence(seed: number) {
  let state = seed >>> 0;
  return (below: number) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % below;
  };
}

const CATEGORIES = ['Alimentation', 'Loyer', 'Jirama', 'Transport', 'Écolage', 'Santé', 'Téléphone', 'Habillement', 'Loisirs', 'Dons', 'Réparations', 'Divers'];

/**
 * `years` of a household ending in December of `lastYear`: 5 members, 3 banks with 4 accounts,
 * per month 4 incomes, 14 budgets with 2 detail lines each, about 60 expenses (a third with a
 * detail line), 2 saving deposits and 1 withdrawal.
 */
export function household(years: number, lastYear = 2025): BackupData {
  const next = sequence(years * 7919);
  const ids: Record<string, number> = {};
  const id = (table: string) => (ids[table] = (ids[table] ?? 0) + 1);
  const data: BackupData = {};
  const add = (table: string, row: Record<string, unknown>) => (data[table] ??= []).push(row);
  const stamp = '2016-01-01 08:00:00';

  const projectId = id('projects');
  add('projects', { id: projectId, name: 'Famille Rakoto', description: 'Budget familial général', color: '#0f766e', archived: 0, created_at: stamp });
  const members = ['Hery', 'Voahirana', 'Tojo', 'Mialy', 'Rado'].map((name) => {
    const memberId = id('family_members');
    add('family_members', { id: memberId, project_id: projectId, name, role: 'Membre', phone: '', active: 1 });
    return memberId;
  });
  const accounts: number[] = [];
  for (const [name, type, count] of [
    ['BOA', 'bank', 2],
    ['MVola', 'mobile_money', 1],
    ['CECAM', 'microfinance', 1],
  ] as const) {
    const bankId = id('banks');
    add('banks', { id: bankId, project_id: projectId, name, institution_type: type, created_at: stamp });
    for (let i = 0; i < count; i += 1) {
      const accountId = id('bank_accounts');
      add('bank_accounts', { id: accountId, bank_id: bankId, account_number: `${name}-${i}`, holder: 'Hery', opening_balance: 500000, active: 1, created_at: stamp });
      accounts.push(accountId);
    }
  }

  for (let year = lastYear - years + 1; year <= lastYear; year += 1) {
    for (let month = 1; month <= 12; month += 1) {
      const ym = `${year}-${pad(month)}`;
      const day = (d: number) => `${ym}-${pad(Math.min(d, 28))}`;
      for (let i = 0; i < 4; i += 1) {
        add('income_sources', {
          id: id('income_sources'),
          project_id: projectId,
          date: day(1 + i * 7),
          source_type: i === 3 ? 'other' : 'monthly_income',
          label: i === 0 ? 'Salaire' : `Revenu ${i}`,
          amount: 250000 + next(400000),
          note: '',
          created_at: stamp,
        });
      }
      const budgets: number[] = [];
      for (let i = 0; i < 14; i += 1) {
        const budgetId = id('budget_items');
        const saving = i === 13;
        add('budget_items', {
          id: budgetId,
          project_id: projectId,
          month: ym,
          category: saving ? 'Épargne' : CATEGORIES[i % CATEGORIES.length],
          nature: saving ? 'saving' : i === 12 ? 'debt' : 'expense',
          planned_amount: 20000 + next(200000),
          alert_percent: 80,
          savings_account_id: saving ? accounts[0] : null,
          note: '',
          created_at: stamp,
        });
        for (let d = 0; d < 2; d += 1) {
          add('budget_details', { id: id('budget_details'), budget_id: budgetId, label: `Ligne ${d + 1}`, planned_amount: 5000 + next(20000), position: d });
        }
        budgets.push(budgetId);
      }
      for (let i = 0; i < 60; i += 1) {
        const expenseId = id('actual_expenses');
        const budgetId = next(4) ? budgets[next(13)] : null;
        add('actual_expenses', {
          id: expenseId,
          project_id: projectId,
          date: day(1 + next(28)),
          budget_id: budgetId,
          nature: 'expense',
          label: `Achat ${next(50)}`,
          amount: 1000 + next(60000),
          note: '',
          bank_account_id: null,
          created_at: stamp,
          member_id: next(2) ? members[next(members.length)] : null,
        });
        if (i % 3 === 0) add('expense_details', { id: id('expense_details'), expense_id: expenseId, label: 'Détail', amount: 500, position: 0 });
      }
      for (let i = 0; i < 2; i += 1) {
        const accountId = accounts[next(accounts.length)];
        const expenseId = id('actual_expenses');
        const amount = 20000 + next(80000);
        const date = day(10 + i * 10);
        add('actual_expenses', {
          id: expenseId,
          project_id: projectId,
          date,
          budget_id: budgets[13],
          nature: 'saving',
          label: 'Épargne',
          amount,
          note: 'Dépôt créé depuis Épargne à la banque',
          bank_account_id: accountId,
          created_at: stamp,
          member_id: null,
        });
        add('bank_transactions', { id: id('bank_transactions'), bank_account_id: accountId, date, type: 'deposit', amount, description: 'Épargne', linked_expense_id: expenseId, linked_income_id: null, created_at: stamp });
      }
      const incomeId = id('income_sources');
      const withdrawn = 10000 + next(30000);
      add('income_sources', { id: incomeId, project_id: projectId, date: day(25), source_type: 'bank_withdrawal', label: 'Retrait', amount: withdrawn, note: '', created_at: stamp });
      add('bank_transactions', { id: id('bank_transactions'), bank_account_id: accounts[1], date: day(25), type: 'withdrawal', amount: withdrawn, description: 'Retrait', linked_expense_id: null, linked_income_id: incomeId, created_at: stamp });
    }
  }
  return data;
}

export function rowCount(data: BackupData): number {
  return Object.values(data).reduce((sum, rows) => sum + rows.length, 0);
}
