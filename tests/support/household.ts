// Small builders of household data for the data and end-to-end tests. They write through the
// page's store gateway, so a test must first point it at a host (givenStore()).
import { execute, httpTransport, select, setTransport } from '../../ui/store/gateway';

let counter = 0;
const unique = (prefix: string) => `${prefix} ${++counter}`;

/** A fresh project, so every test starts from an empty book whatever ran before. */
export async function givenProject(name = unique('Projet'), options: { description?: string; archived?: number } = {}): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO projects(name,description,archived) VALUES(?,?,?)', [
    name,
    options.description ?? '',
    options.archived ?? 0,
  ]);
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

/** A movement of a bank account, alone or as the bank side of an income, an expense or a transfer. */
export async function givenMovement(options: {
  accountId: number;
  type: 'deposit' | 'withdrawal';
  amount: number;
  date?: string;
  description?: string;
  linkedIncomeId?: number | null;
  linkedExpenseId?: number | null;
  transferId?: number | null;
}): Promise<number> {
  const { lastInsertId } = await execute(
    'INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_income_id,linked_expense_id,transfer_id) VALUES(?,?,?,?,?,?,?,?)',
    [
      options.accountId,
      options.date ?? '2025-03-10',
      options.type,
      options.amount,
      options.description ?? '',
      options.linkedIncomeId ?? null,
      options.linkedExpenseId ?? null,
      options.transferId ?? null,
    ],
  );
  return lastInsertId;
}

export async function givenIncome(options: {
  projectId: number;
  date: string;
  amount: number;
  label?: string;
  note?: string;
  sourceType?: string;
  goalId?: number | null;
}): Promise<number> {
  const { lastInsertId } = await execute(
    'INSERT INTO income_sources(project_id,date,source_type,label,amount,note,goal_id) VALUES(?,?,?,?,?,?,?)',
    [
      options.projectId,
      options.date,
      options.sourceType ?? 'monthly_income',
      options.label ?? unique('Revenu'),
      options.amount,
      options.note ?? '',
      options.goalId ?? null,
    ],
  );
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
  transferId?: number | null;
  debtId?: number | null;
  goalId?: number | null;
}): Promise<number> {
  const { lastInsertId } = await execute(
    'INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id,member_id,transfer_id,debt_id,goal_id) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)',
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
      options.transferId ?? null,
      options.debtId ?? null,
      options.goalId ?? null,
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

export async function givenMember(options: {
  projectId: number;
  name?: string;
  role?: string;
  phone?: string;
  active?: number;
}): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO family_members(project_id,name,role,phone,active) VALUES(?,?,?,?,?)', [
    options.projectId,
    options.name ?? unique('Membre'),
    options.role ?? 'Membre',
    options.phone ?? '',
    options.active ?? 1,
  ]);
  return lastInsertId;
}

export async function givenBudgetDetail(options: { budgetId: number; label: string; planned: number; position?: number }): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(?,?,?,?)', [
    options.budgetId,
    options.label,
    options.planned,
    options.position ?? 0,
  ]);
  return lastInsertId;
}

export async function givenExpenseDetail(options: {
  expenseId: number;
  label: string;
  amount: number;
  position?: number;
}): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO expense_details(expense_id,label,amount,position) VALUES(?,?,?,?)', [
    options.expenseId,
    options.label,
    options.amount,
    options.position ?? 0,
  ]);
  return lastInsertId;
}

export async function givenCustomCategory(options: { projectId: number; name?: string }): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO custom_budget_categories(project_id,name) VALUES(?,?)', [
    options.projectId,
    options.name ?? unique('Catégorie'),
  ]);
  return lastInsertId;
}

export async function givenDebt(options: {
  projectId: number;
  direction: 'owing' | 'owed';
  person: string;
  total: number;
  paid?: number;
  dueDate?: string | null;
  lentOn?: string | null;
}): Promise<number> {
  const { lastInsertId } = await execute(
    'INSERT INTO debts(project_id,direction,person,total_amount,paid_amount,due_date,lent_on) VALUES(?,?,?,?,?,?,?)',
    [
      options.projectId,
      options.direction,
      options.person,
      options.total,
      options.paid ?? 0,
      options.dueDate ?? null,
      options.lentOn ?? null,
    ],
  );
  return lastInsertId;
}

export async function givenGoal(options: {
  projectId: number;
  name: string;
  target: number;
  saved?: number;
  kind?: 'goal' | 'tontine';
}): Promise<number> {
  const { lastInsertId } = await execute('INSERT INTO savings_goals(project_id,name,target_amount,saved_amount,kind) VALUES(?,?,?,?,?)', [
    options.projectId,
    options.name,
    options.target,
    options.saved ?? 0,
    options.kind ?? 'goal',
  ]);
  return lastInsertId;
}

/** A transfer between two accounts with the rows it writes: both movements and, when it costs one, the fee's expense. */
export async function givenTransfer(options: {
  projectId: number;
  date: string;
  fromAccountId: number;
  toAccountId: number;
  amount: number;
  fee?: number;
  note?: string;
}): Promise<number> {
  const { projectId, date, fromAccountId, toAccountId, amount, fee = 0 } = options;
  const { lastInsertId: transferId } = await execute(
    'INSERT INTO account_transfers(project_id,date,from_account_id,to_account_id,amount,fee,note) VALUES(?,?,?,?,?,?,?)',
    [projectId, date, fromAccountId, toAccountId, amount, fee, options.note ?? ''],
  );
  await givenMovement({ accountId: fromAccountId, date, type: 'withdrawal', amount, transferId });
  await givenMovement({ accountId: toAccountId, date, type: 'deposit', amount, transferId });
  if (fee > 0) await givenExpense({ projectId, date, label: 'Frais de transfert', amount: fee, transferId });
  return transferId;
}

/** A monthly recurring expense, and what became of it in the given months. */
export async function givenRecurringExpense(options: {
  projectId: number;
  label: string;
  amount: number;
  dayOfMonth: number;
  category: string;
  memberId?: number | null;
  months?: { month: string; outcome: 'entered' | 'skipped'; expenseId?: number }[];
}): Promise<number> {
  const { lastInsertId: recurringId } = await execute(
    "INSERT INTO recurring_entries(project_id,kind,label,amount,day_of_month,category,member_id) VALUES(?,'expense',?,?,?,?,?)",
    [options.projectId, options.label, options.amount, options.dayOfMonth, options.category, options.memberId ?? null],
  );
  for (const { month, outcome, expenseId } of options.months ?? []) {
    await execute('INSERT INTO recurring_entry_months(recurring_id,month,outcome,expense_id) VALUES(?,?,?,?)', [
      recurringId,
      month,
      outcome,
      expenseId ?? null,
    ]);
  }
  return recurringId;
}

export async function givenSetting(key: string, value: string): Promise<void> {
  await execute('INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)', [key, value]);
}

/**
 * Rows in the tables of the first version's books, which later versions keep and back up: a
 * cash and a bank account, a category, an expense and a transfer, a budget and a recurring expense.
 */
export async function givenLegacyBooks(options: { projectId: number; memberId: number }): Promise<void> {
  const { projectId, memberId } = options;
  const id = async (sql: string, values: unknown[]) => (await execute(sql, values)).lastInsertId;
  const cash = await id('INSERT INTO accounts(project_id,name,type) VALUES(?,?,?)', [projectId, 'Caisse', 'cash']);
  const bank = await id('INSERT INTO accounts(project_id,name,type) VALUES(?,?,?)', [projectId, 'Banque', 'bank']);
  const category = await id("INSERT INTO categories(project_id,name,type) VALUES(?,?,'expense')", [projectId, 'Transport']);
  await execute("INSERT INTO transactions(project_id,date,type,amount,account_id,category_id,member_id) VALUES(?,?,'expense',?,?,?,?)", [
    projectId,
    '2023-01-02',
    3000,
    cash,
    category,
    memberId,
  ]);
  await execute("INSERT INTO transactions(project_id,date,type,amount,account_id,to_account_id) VALUES(?,?,'transfer',?,?,?)", [
    projectId,
    '2023-01-03',
    500,
    cash,
    bank,
  ]);
  await execute('INSERT INTO budgets(project_id,month,category_id,planned_amount) VALUES(?,?,?,?)', [projectId, '2023-01', category, 5000]);
  await execute(
    "INSERT INTO recurring_transactions(project_id,label,type,amount,account_id,category_id,frequency,next_date) VALUES(?,?,'expense',?,?,?,?,?)",
    [projectId, 'Jirama', 25000, cash, category, 'monthly', '2023-02-01'],
  );
}

/**
 * A household with rows in every table a backup carries, linked both ways (a withdrawal and its
 * income, a saving and its deposit, a transfer and its fee, a repayment and its debt, a goal and
 * its saving, a recurring entry and the expense it entered), with texts in French typography.
 */
export async function givenHouseholdInEveryTable(
  name = 'Famille Rakoto – l’été',
  options: { description?: string; archived?: number } = {},
): Promise<{ projectId: number; memberId: number; accountId: number; budgetId: number }> {
  const projectId = await givenProject(name, { description: options.description ?? 'Économies…\nligne 2', archived: options.archived });
  const memberId = await givenMember({ projectId, name: 'Hery', role: 'Parent', phone: '034 00 000 00' });
  await givenMember({ projectId, name: 'Lova' });
  const bankId = await givenBank({ projectId, name: 'MVola', institutionType: 'mobile_money' });
  const { accountId } = await givenAccount({ projectId, bankId, number: '034', holder: 'Hery', opening: 150000 });
  await givenAccount({ projectId, bankId, number: '032' });
  await givenCustomCategory({ projectId, name: 'Écolage' });
  await givenIncome({ projectId, date: '2025-03-01', label: 'Salaire', amount: 900000, note: 'mars' });
  const withdrawn = await givenIncome({ projectId, date: '2025-03-04', sourceType: 'bank_withdrawal', label: 'Retrait', amount: 20000 });
  await givenMovement({ accountId, date: '2025-03-04', type: 'withdrawal', amount: 20000, linkedIncomeId: withdrawn });
  const budgetId = await givenBudget({
    projectId,
    month: '2025-03',
    category: 'Épargne',
    nature: 'saving',
    planned: 100000,
    savingsAccountId: accountId,
  });
  await givenBudgetDetail({ budgetId, label: 'Tontine', planned: 60000, position: 0 });
  await givenBudgetDetail({ budgetId, label: 'Vola', planned: 40000, position: 1 });
  const debtId = await givenDebt({
    projectId,
    direction: 'owing',
    person: 'Naivo',
    total: 10000,
    paid: 2000,
    dueDate: '2023-06-30',
    lentOn: '2023-01-15',
  });
  const goalId = await givenGoal({ projectId, name: 'Vélo', target: 250000, saved: 1000, kind: 'tontine' });
  const saving = await givenExpense({
    projectId,
    date: '2025-03-05',
    budgetId,
    nature: 'saving',
    label: 'Épargne',
    amount: 70000,
    bankAccountId: accountId,
    memberId,
    goalId,
  });
  await givenMovement({ accountId, date: '2025-03-05', type: 'deposit', amount: 70000, linkedExpenseId: saving });
  const rice = await givenExpense({ projectId, date: '2025-03-06', label: 'Riz', amount: 45000, memberId });
  await givenExpenseDetail({ expenseId: rice, label: 'Vary gasy', amount: 45000 });
  await givenLegacyBooks({ projectId, memberId });
  await givenRecurringExpense({
    projectId,
    label: 'Riz du mois',
    amount: 45000,
    dayOfMonth: 6,
    category: 'Alimentation',
    memberId,
    months: [
      { month: '2025-03', outcome: 'entered', expenseId: rice },
      { month: '2025-04', outcome: 'skipped' },
    ],
  });
  const { accountId: target } = await givenAccount({ projectId, bankName: 'BNI', number: '001' });
  await givenTransfer({
    projectId,
    date: '2025-03-07',
    fromAccountId: accountId,
    toAccountId: target,
    amount: 30000,
    fee: 500,
    note: 'écolage',
  });
  await givenExpense({ projectId, date: '2025-03-08', nature: 'family_debt', label: 'Remboursement à Naivo', amount: 3000, debtId });
  await givenIncome({ projectId, date: '2025-03-28', sourceType: 'other', label: 'Tontine Vélo', amount: 250000, goalId });
  return { projectId, memberId, accountId, budgetId };
}

/** Three households in every table, one of them archived, and two settings. */
export async function givenFullHousehold(): Promise<void> {
  await givenHouseholdInEveryTable('Famille Rakoto – l’été');
  await givenHouseholdInEveryTable('Fianarantsoa « maison »');
  await givenHouseholdInEveryTable('Ancien foyer', { archived: 1 });
  await givenSetting('theme', 'clair');
  await givenSetting('langue', 'fr');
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
