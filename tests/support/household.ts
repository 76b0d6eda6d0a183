// Small builders of household data for the data and end-to-end tests. They write through the
// page's store gateway, so a test must first point it at a host (givenStore()).
import { execute, httpTransport, select, setTransport } from '../../ui/store/gateway';

let counter = 0;
const unique = (prefix: string) => `${prefix} ${++counter}`;

/** A fresh project, so every test starts from an empty book whatever ran before. */
export async function givenProject(name = unique('Projet')): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO projects(name,description) VALUES(?,?)', [name, '']);
  return lastInsertId;
}

export async function givenBank(options: { projectId: number; name?: string; institutionType?: string }): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO banks(project_id,name,institution_type) VALUES(?,?,?)', [
    options.projectId,
    options.name ?? unique('Banque'),
    options.institutionType ?? 'bank',
  ]);
  return lastInsertId;
}

/** An account, in the given bank or in a new one of the project. */
export async function givenAccount(options: {
  projectId: number;
  bankId?: number;
  bankName?: string;
  number?: string;
  holder?: string;
  opening?: number;
}): Promise<{ bankId: number; accountId: number }> {
  const bankId = options.bankId ?? (await givenBank({ projectId: options.projectId, name: options.bankName }));
  const { lastInsertId } = await execute('INSERT INTO bank_accounts(bank_id,account_number,holder,opening_balance) VALUES(?,?,?,?)', [
    bankId,
    options.number ?? unique('N°'),
    options.holder ?? '',
    options.opening ?? 0,
  ]);
  return { bankId, accountId: lastInsertId };
}

export async function givenMovement(options: {
  accountId: number;
  type: 'deposit' | 'withdrawal';
  amount: number;
  date?: string;
  description?: string;
}): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO bank_transactions(bank_account_id,date,type,amount,description) VALUES(?,?,?,?,?)', [
    options.accountId,
    options.date ?? '2025-03-10',
    options.type,
    options.amount,
    options.description ?? '',
  ]);
  return lastInsertId;
}

export async function givenIncome(options: {
  projectId: number;
  date: string;
  amount: number;
  label?: string;
  note?: string;
  sourceType?: string;
}): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO income_sources(project_id,date,source_type,label,amount,note) VALUES(?,?,?,?,?,?)', [
    options.projectId,
    options.date,
    options.sourceType ?? 'monthly_income',
    options.label ?? unique('Revenu'),
    options.amount,
    options.note ?? '',
  ]);
  return lastInsertId;
}

export async function givenExpense(options: {
  projectId: number;
  date: string;
  amount: number;
  label?: string;
  nature?: 'expense' | 'family_debt' | 'saving';
  budgetId?: number | null;
  bankAccountId?: number | null;
  memberId?: number | null;
}): Promise<number> {
  const { lastInsertId } = await execute(
    'INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id,member_id) VALUES(?,?,?,?,?,?,?,?,?)',
    [
      options.projectId,
      options.date,
      options.budgetId ?? null,
      options.nature ?? 'expense',
      options.label ?? unique('Dépense'),
      options.amount,
      '',
      options.bankAccountId ?? null,
      options.memberId ?? null,
    ],
  );
  return lastInsertId;
}

export async function givenBudget(options: {
  projectId: number;
  month: string;
  category?: string;
  nature?: 'expense' | 'debt' | 'saving';
  planned?: number;
  alertPercent?: number;
  savingsAccountId?: number | null;
}): Promise<number> {
  const { lastInsertId } = await execute(
    'INSERT INTO budget_items(project_id,month,category,nature,planned_amount,alert_percent,savings_account_id,note) VALUES(?,?,?,?,?,?,?,?)',
    [
      options.projectId,
      options.month,
      options.category ?? 'Alimentation',
      options.nature ?? 'expense',
      options.planned ?? 100000,
      options.alertPercent ?? 80,
      options.savingsAccountId ?? null,
      '',
    ],
  );
  return lastInsertId;
}

export async function givenMember(options: { projectId: number; name?: string; role?: string; phone?: string; active?: number }): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO family_members(project_id,name,role,phone,active) VALUES(?,?,?,?,?)', [
    options.projectId,
    options.name ?? unique('Membre'),
    options.role ?? 'Membre',
    options.phone ?? '',
    options.active ?? 1,
  ]);
  return lastInsertId;
}

/** Points the fixtures (and the gateway) at a running host, e.g. the one an end-to-end test opened. */
export function useHostStore(host: { origin: string; key: string }): void {
  setTransport(httpTransport(host.origin, host.key));
}

/** The first project, the one start-up creates. */
export async function firstProjectId(): Promise<number> {
  const [row] = await select<{ id: number }>('SELECT id FROM projects ORDER BY id LIMIT 1');
  return row.id;
}
