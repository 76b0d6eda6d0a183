// The benchmarks' household: `years` of months ending with a given month (the current one by
// default, so every month page opens on a full month), built in memory with explicit ids and
// loaded through the store in multi-row INSERTs. Deterministic: every run measures the same rows.
//
// Per month: 21 incomes and 12 bank withdrawals (each an income of type bank_withdrawal), 42
// budgets with 3 detail lines each (every seventh a saving into an account), 300 expenses (13 of
// them savings, each with its deposit; every third with two detail lines, every fourth with a
// member). Ten years: about 40 000 incomes and expenses, 5 000 budgets, 3 000 bank movements.
// Besides, per month: 2 transfers between accounts (every other with a fee), the month's record of
// 10 recurring templates (all entered but in the last month, where they wait), a repayment of each
// of the loans still running (one loan made every 4 months), and the first 6 savings counted
// towards the household's 6 goals (2 of them tontines).
import type { BackupData } from '../ui/summaries/backup';
import { restoreAllTables } from '../ui/summaries/backup';
import { currentMonth } from '../ui/lib/helpers';
import { DEFAULT_BUDGET_CATEGORIES } from '../ui/ledger/budgets';

export const INCOMES_PER_MONTH = 21;
export const WITHDRAWALS_PER_MONTH = 12;
export const BUDGETS_PER_MONTH = 42;
export const DETAILS_PER_BUDGET = 3;
export const EXPENSES_PER_MONTH = 300;
export const SAVINGS_PER_MONTH = 13;
export const TRANSFERS_PER_MONTH = 2;
export const RECURRING_TEMPLATES = 10;
export const GOALS = 6;

const SOURCES = ['Salaire', 'Commerce', 'Location', 'Vente de riz', 'Remboursement', 'Prime', 'Artisanat', 'Élevage'];
// The usual categories, and one of the household's own.
const CATEGORIES = [...DEFAULT_BUDGET_CATEGORIES, 'Cérémonies'];
const BUDGET_DETAILS = ['Riz', 'Huile', 'Légumes', 'Taxi-be', 'Cahiers', 'Savon'];
const LABELS = [
  'Riz',
  'Pain',
  'Taxi-be',
  'Cahiers',
  'Médicaments',
  'Jirama',
  'Crédit mobile',
  'Légumes',
  'Viande',
  'Savon',
  'Charbon',
  'Huile',
];
const EXPENSE_DETAILS = ['Pantalon', 'Chemise', 'Chaussures', 'Sac', 'Stylo', 'Ampoule'];
const STAMP = '2016-01-01 08:00:00';

export interface Household {
  data: BackupData;
  projectId: number;
  accountIds: number[];
  memberIds: number[];
  /** Oldest first; the last is the month the household ends with. */
  months: string[];
}

/** The `count` months that end with `last` (YYYY-MM), oldest first. */
export function monthsEndingWith(last: string, count: number): string[] {
  const [year, month] = last.split('-').map(Number);
  const list: string[] = [];
  for (let back = count - 1; back >= 0; back--) {
    const index = year * 12 + (month - 1) - back;
    list.push(`${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, '0')}`);
  }
  return list;
}

const day = (month: string, n: number) => `${month}-${String(1 + (n % 28)).padStart(2, '0')}`;

export function household(years: number, lastMonth: string = currentMonth()): Household {
  const data: BackupData = {};
  const ids: Record<string, number> = {};
  const add = (table: string, row: Record<string, unknown>): number => {
    const id = (ids[table] = (ids[table] ?? 0) + 1);
    (data[table] ??= []).push({ id, ...row });
    return id;
  };

  const projectId = add('projects', {
    name: 'Famille Rakoto',
    description: 'Budget familial général',
    color: '#0f766e',
    archived: 0,
    created_at: STAMP,
  });
  const memberIds = [
    ['Rakoto', 'Parent'],
    ['Rasoa', 'Conjoint(e)'],
    ['Andry', 'Enfant'],
    ['Vola', 'Enfant'],
    ['Dadabe', 'Autre membre'],
  ].map(([name, role]) => add('family_members', { project_id: projectId, name, role, phone: '', active: 1 }));
  const accountIds: number[] = [];
  for (const [name, type, count] of [
    ['BNI Madagascar', 'bank', 2],
    ['BOA', 'bank', 1],
    ['MVola', 'mobile_money', 1],
    ['OTIV', 'microfinance', 1],
  ] as const) {
    const bankId = add('banks', { project_id: projectId, name, institution_type: type, created_at: STAMP });
    for (let i = 0; i < count; i++) {
      accountIds.push(
        add('bank_accounts', {
          bank_id: bankId,
          account_number: `00${i + 1}`,
          holder: 'Rakoto',
          opening_balance: 50_000_000,
          active: 1,
          created_at: STAMP,
        }),
      );
    }
  }
  for (const name of ['Cérémonies', 'Famadihana', 'Zébus'])
    add('custom_budget_categories', { project_id: projectId, name, created_at: STAMP });

  const goalIds = Array.from({ length: GOALS }, (_, n) =>
    add('savings_goals', {
      project_id: projectId,
      name: n < 2 ? `Tontine ${n + 1}` : `Objectif ${n - 1}`,
      target_amount: 5_000_000 + n * 1_000_000,
      saved_amount: 0,
      target_date: n % 2 ? null : `${Number(lastMonth.slice(0, 4)) + 1}-12-31`,
      color: '#7c3aed',
      kind: n < 2 ? 'tontine' : 'goal',
    }),
  );
  const templateIds = Array.from({ length: RECURRING_TEMPLATES }, (_, n) =>
    add('recurring_entries', {
      project_id: projectId,
      kind: n < 3 ? 'income' : 'expense',
      label: n < 3 ? SOURCES[n] : LABELS[n],
      amount: 10_000 * (n + 1),
      day_of_month: 1 + n * 3,
      source_type: 'monthly_income',
      category: n < 3 ? '' : CATEGORIES[n],
      nature: 'expense',
      member_id: null,
      bank_account_id: null,
      active: 1,
      created_at: STAMP,
    }),
  );
  const loans: { id: number; direction: string; from: number; amount: number }[] = [];

  const months = monthsEndingWith(lastMonth, years * 12);
  months.forEach((month, m) => {
    if (m % 4 === 0) {
      const direction = m % 8 === 0 ? 'owed' : 'owing';
      const amount = 400_000;
      const id = add('debts', {
        project_id: projectId,
        direction,
        person: `Voisin ${m}`,
        total_amount: amount,
        paid_amount: 0,
        due_date: null,
        note: '',
        status: 'open',
        created_at: STAMP,
        lent_on: day(month, m),
      });
      loans.push({ id, direction, from: m, amount });
    }
    const monthExpenses: number[] = [];
    const budgets: number[] = [];
    for (let n = 0; n < BUDGETS_PER_MONTH; n++) {
      const saving = n % 7 === 6;
      const budgetId = add('budget_items', {
        project_id: projectId,
        month,
        category: CATEGORIES[n % CATEGORIES.length],
        nature: saving ? 'saving' : n % 5 === 4 ? 'debt' : 'expense',
        planned_amount: 60_000 + n * 1_000,
        alert_percent: 80,
        savings_account_id: saving ? accountIds[n % accountIds.length] : null,
        note: '',
        created_at: STAMP,
      });
      for (let position = 0; position < DETAILS_PER_BUDGET; position++) {
        add('budget_details', {
          budget_id: budgetId,
          label: BUDGET_DETAILS[(budgetId + position) % BUDGET_DETAILS.length],
          planned_amount: 10_000,
          position,
        });
      }
      budgets.push(budgetId);
    }
    for (let n = 0; n < INCOMES_PER_MONTH; n++) {
      add('income_sources', {
        project_id: projectId,
        date: day(month, n),
        source_type: n % 9 === 0 ? 'other' : 'monthly_income',
        label: `${SOURCES[n % SOURCES.length]} ${n}`,
        amount: 50_000 + ((n * 7919 + m * 104729) % 900_000),
        note: n % 4 === 0 ? 'payé en espèces' : '',
        created_at: STAMP,
        debt_id: null,
        goal_id: null,
      });
    }
    for (let n = 0; n < EXPENSES_PER_MONTH; n++) {
      const date = day(month, n);
      const saving = n < SAVINGS_PER_MONTH;
      const account = accountIds[n % accountIds.length];
      const amount = 1_000 + ((n * 7919 + m * 104729) % 60_000);
      const expenseId = add('actual_expenses', {
        project_id: projectId,
        date,
        budget_id: n % 3 === 0 ? budgets[n % budgets.length] : null,
        nature: saving ? 'saving' : n % 17 === 0 ? 'family_debt' : 'expense',
        label: saving ? 'Épargne' : LABELS[n % LABELS.length],
        amount,
        note: n % 5 === 0 ? 'payé au marché' : '',
        bank_account_id: saving ? account : null,
        created_at: STAMP,
        member_id: n % 4 === 0 ? memberIds[n % memberIds.length] : null,
        transfer_id: null,
        debt_id: null,
        goal_id: saving && n < GOALS ? goalIds[n] : null,
      });
      monthExpenses.push(expenseId);
      if (saving) {
        add('bank_transactions', {
          bank_account_id: account,
          date,
          type: 'deposit',
          amount,
          description: 'Épargne',
          linked_expense_id: expenseId,
          linked_income_id: null,
          created_at: STAMP,
          transfer_id: null,
        });
      }
      if (n % 3 === 1) {
        for (let position = 0; position < 2; position++) {
          add('expense_details', {
            expense_id: expenseId,
            label: EXPENSE_DETAILS[(n + position) % EXPENSE_DETAILS.length],
            amount: Math.floor(amount / 3),
            position,
          });
        }
      }
    }
    for (let n = 0; n < WITHDRAWALS_PER_MONTH; n++) {
      const date = day(month, n * 2);
      const incomeId = add('income_sources', {
        project_id: projectId,
        date,
        source_type: 'bank_withdrawal',
        label: 'Retrait bancaire',
        amount: 20_000,
        note: 'Retrait créé depuis Épargne à la banque',
        created_at: STAMP,
        debt_id: null,
        goal_id: null,
      });
      add('bank_transactions', {
        bank_account_id: accountIds[n % accountIds.length],
        date,
        type: 'withdrawal',
        amount: 20_000,
        description: 'Retrait bancaire',
        linked_expense_id: null,
        linked_income_id: incomeId,
        created_at: STAMP,
        transfer_id: null,
      });
    }
    for (let n = 0; n < TRANSFERS_PER_MONTH; n++) {
      const date = day(month, 5 + n * 9);
      const from = accountIds[(m + n) % accountIds.length];
      const to = accountIds[(m + n + 1) % accountIds.length];
      const fee = n % 2 ? 0 : 1_500;
      const transferId = add('account_transfers', {
        project_id: projectId,
        date,
        from_account_id: from,
        to_account_id: to,
        amount: 100_000,
        fee,
        note: '',
        created_at: STAMP,
      });
      add('bank_transactions', {
        bank_account_id: from,
        date,
        type: 'withdrawal',
        amount: 100_000,
        description: 'Virement',
        linked_expense_id: null,
        linked_income_id: null,
        created_at: STAMP,
        transfer_id: transferId,
      });
      add('bank_transactions', {
        bank_account_id: to,
        date,
        type: 'deposit',
        amount: 100_000,
        description: 'Virement',
        linked_expense_id: null,
        linked_income_id: null,
        created_at: STAMP,
        transfer_id: transferId,
      });
      if (fee) {
        add('actual_expenses', {
          project_id: projectId,
          date,
          budget_id: null,
          nature: 'expense',
          label: 'Frais de transfert',
          amount: fee,
          note: '',
          bank_account_id: null,
          created_at: STAMP,
          member_id: null,
          transfer_id: transferId,
          debt_id: null,
          goal_id: null,
        });
      }
    }
    // Each loan is repaid in four months after the one it was made in.
    for (const loan of loans.filter((candidate) => m > candidate.from && m <= candidate.from + 4)) {
      const [date, amount] = [day(month, 20), loan.amount / 4];
      // Members in the same order as the other rows of the table, so they share its INSERTs.
      if (loan.direction === 'owed') {
        add('income_sources', {
          project_id: projectId,
          date,
          source_type: 'debt_paid_to_family',
          label: 'Remboursement',
          amount,
          note: '',
          created_at: STAMP,
          debt_id: loan.id,
          goal_id: null,
        });
      } else {
        add('actual_expenses', {
          project_id: projectId,
          date,
          budget_id: null,
          nature: 'family_debt',
          label: 'Remboursement',
          amount,
          note: '',
          bank_account_id: null,
          created_at: STAMP,
          member_id: null,
          transfer_id: null,
          debt_id: loan.id,
          goal_id: null,
        });
      }
    }
    if (m < months.length - 1) {
      templateIds.forEach((recurringId, n) => {
        add('recurring_entry_months', {
          recurring_id: recurringId,
          month,
          outcome: n < 3 ? 'skipped' : 'entered',
          income_id: null,
          expense_id: n < 3 ? null : monthExpenses[20 + n],
          created_at: STAMP,
        });
      });
    }
  });
  return { data, projectId, accountIds, memberIds, months };
}

export function rowCount(data: BackupData): number {
  return Object.values(data).reduce((sum, rows) => sum + rows.length, 0);
}

/** Rows per table, for the benchmarks' headers. */
export function describe(data: BackupData): string {
  return Object.entries(data)
    .map(([table, rows]) => `${table} ${rows.length}`)
    .join(', ');
}

/** Generates the household and writes it through the store as it is (replacing every table). */
export async function givenHousehold(years: number, lastMonth?: string): Promise<Household> {
  const made = household(years, lastMonth);
  await restoreAllTables(made.data);
  return made;
}
