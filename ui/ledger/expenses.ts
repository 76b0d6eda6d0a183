// Actual expenses: what the household really spent, with their detail lines and, for a saving,
// the deposit that carries the same amount into the chosen bank account.
import { monthRange } from '../lib/helpers';
import { guardAmount, guardDate } from '../lib/inputChecks';
import { execute, insertedId, select, transaction, writeThenRead, type Statement } from '../store/gateway';
import { listBudgets, type BudgetItem } from './budgets';
import { monthAvailability, type MonthAvailability } from './income';

export type ExpenseNature = 'expense' | 'family_debt' | 'saving';

export interface ExpenseDetail {
  id: number;
  expense_id: number;
  label: string;
  amount: number;
  position: number;
}

export interface ActualExpense {
  id: number;
  project_id: number;
  date: string;
  budget_id: number | null;
  nature: string;
  label: string;
  amount: number;
  note: string;
  bank_account_id: number | null;
  created_at: string;
  member_id: number | null;
  budget_category: string | null;
  bank_name: string | null;
  account_number: string | null;
  member_name: string | null;
  bank_transaction_id: number | null;
  details: ExpenseDetail[];
}

export interface ExpenseDetailInput {
  label: string;
  amount: number;
}

export interface ExpenseInput {
  id?: number;
  projectId: number;
  date: string;
  budgetId: number | null;
  nature: string;
  label: string;
  amount: number;
  note: string;
  bankAccountId: number | null;
  memberId: number | null;
  details: ExpenseDetailInput[];
}

export const SAVING_NEEDS_ACCOUNT = 'Un compte bancaire est obligatoire pour une épargne.';

const EXPENSE_ROWS =
  'SELECT e.*,b.category budget_category,bk.name bank_name,ba.account_number,fm.name member_name, (SELECT bt.id FROM bank_transactions bt WHERE bt.linked_expense_id=e.id LIMIT 1) bank_transaction_id FROM actual_expenses e LEFT JOIN budget_items b ON b.id=e.budget_id LEFT JOIN bank_accounts ba ON ba.id=e.bank_account_id LEFT JOIN banks bk ON bk.id=ba.bank_id LEFT JOIN family_members fm ON fm.id=e.member_id';

const LIST_EXPENSES = `${EXPENSE_ROWS} WHERE e.project_id=? AND substr(e.date,1,7)=? AND (e.label LIKE ? OR e.note LIKE ? OR b.category LIKE ? OR fm.name LIKE ? OR EXISTS(SELECT 1 FROM expense_details ed WHERE ed.expense_id=e.id AND ed.label LIKE ?)) ORDER BY e.date DESC,e.id DESC`;

const LIST_MONTH_DETAILS =
  'SELECT d.* FROM expense_details d JOIN actual_expenses e ON e.id=d.expense_id WHERE e.project_id=? AND substr(e.date,1,7)=? ORDER BY d.expense_id,d.position,d.id';

/** The month's expenses, newest first, each with all of its detail lines (two reads whatever the count). */
export async function listExpenses(projectId: number, month: string, search = ''): Promise<ActualExpense[]> {
  const pattern = `%${search}%`;
  // Both reads leave together, so that a page load gathers them into its one round trip.
  const [rows, details] = await Promise.all([
    select<Omit<ActualExpense, 'details'>>(LIST_EXPENSES, [projectId, month, pattern, pattern, pattern, pattern, pattern]),
    select<ExpenseDetail>(LIST_MONTH_DETAILS, [projectId, month]),
  ]);
  if (rows.length === 0) return [];
  const byExpense = new Map<number, ExpenseDetail[]>();
  for (const detail of details) {
    const lines = byExpense.get(detail.expense_id);
    if (lines) lines.push(detail);
    else byExpense.set(detail.expense_id, [detail]);
  }
  return rows.map((row) => ({ ...row, details: byExpense.get(row.id) ?? [] }));
}

/** An absent reference, or 0, is stored as null. */
function reference(id: number | null | undefined): number | null {
  return id ? id : null;
}

/**
 * The statements that write an expense, its deposit when it is a saving, and its detail lines.
 * Changing an expense first throws away its deposit and lines, so a saving always ends with
 * exactly one deposit built from its current fields. A new expense's id is the lastInsertId of
 * statement 0.
 */
function expenseStatements(input: ExpenseInput): Statement[] {
  const bankAccountId = reference(input.bankAccountId);
  // Checked before anything is written, so a refused saving leaves the expense as it was.
  if (input.nature === 'saving' && bankAccountId === null) throw SAVING_NEEDS_ACCOUNT;
  guardDate(input.date);
  guardAmount(input.amount);
  for (const line of input.details) guardAmount(line.amount, 'montant du détail');
  const label = input.label.trim();
  const note = input.note.trim();
  const budgetId = reference(input.budgetId);
  const memberId = reference(input.memberId);
  const statements: Statement[] = [];
  // The expense's id: known when it is changed, else the one its INSERT (statement 0) gives.
  let expenseId: unknown;
  if (input.id) {
    expenseId = input.id;
    statements.push(
      { query: 'DELETE FROM bank_transactions WHERE linked_expense_id=?', values: [expenseId] },
      { query: 'DELETE FROM expense_details WHERE expense_id=?', values: [expenseId] },
      {
        query:
          'UPDATE actual_expenses SET date=?,budget_id=?,nature=?,label=?,amount=?,note=?,bank_account_id=?,member_id=? WHERE id=? AND project_id=?',
        values: [input.date, budgetId, input.nature, label, input.amount, note, bankAccountId, memberId, expenseId, input.projectId],
      },
    );
  } else {
    statements.push({
      query:
        'INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id,member_id) VALUES(?,?,?,?,?,?,?,?,?)',
      values: [input.projectId, input.date, budgetId, input.nature, label, input.amount, note, bankAccountId, memberId],
    });
    expenseId = insertedId(0);
  }
  if (input.nature === 'saving') {
    statements.push({
      query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_expense_id) VALUES(?,?,'deposit',?,?,?)",
      values: [bankAccountId, input.date, input.amount, label, expenseId],
    });
  }
  let position = 0;
  for (const line of input.details) {
    const lineLabel = line.label.trim();
    if (lineLabel === '' && line.amount === 0) continue;
    statements.push({
      query: 'INSERT INTO expense_details(expense_id,label,amount,position) VALUES(?,?,?,?)',
      values: [expenseId, lineLabel === '' ? 'Détail' : lineLabel, line.amount, position],
    });
    position += 1;
  }
  return statements;
}

/**
 * Writes an expense, its deposit when it is a saving, and its detail lines as one transaction:
 * a refusal anywhere leaves everything as it was. Returns the expense's id.
 */
export async function saveExpense(input: ExpenseInput): Promise<number> {
  const results = await transaction(expenseStatements(input));
  return input.id ? input.id : results[0].lastInsertId;
}

/** What a saved or deleted expense changes of the expenses page: the month's list, its budgets and its figures. */
export interface ExpensesShown {
  expenses: ActualExpense[];
  budgets: BudgetItem[];
  availability: MonthAvailability;
}

function readShown(projectId: number, month: string): Promise<ExpensesShown> {
  return Promise.all([listExpenses(projectId, month), listBudgets(projectId, month), monthAvailability(projectId, month)]).then(
    ([expenses, budgets, availability]) => ({ expenses, budgets, availability }),
  );
}

/**
 * saveExpense, answered in the same call with what the page shows of `month` once it is written;
 * a refusal writes nothing and reads nothing.
 */
export async function saveExpenseShowing(input: ExpenseInput, month: string): Promise<{ id: number; shown: ExpensesShown }> {
  const { written, read } = await writeThenRead(expenseStatements(input), () => readShown(input.projectId, month));
  return { id: input.id ? input.id : written[0].lastInsertId, shown: read };
}

/**
 * What a save or a deletion changes of the expenses page, read in the same call as its writes:
 * far less than the page itself (one row instead of the month's, no sums over the years).
 */
export interface ExpenseChange {
  /** The expense as written, as the month's list shows it; null after a deletion. */
  expense: ActualExpense | null;
  /** The month's total of expenses. */
  monthTotal: number;
  /** What each budget of the month has spent now, by budget id. */
  spent: Map<number, number>;
}

const ONE_EXPENSE = `${EXPENSE_ROWS} WHERE e.id=?`;
const ONE_EXPENSE_DETAILS = 'SELECT * FROM expense_details WHERE expense_id=? ORDER BY position,id';
const MONTH_TOTAL = 'SELECT COALESCE(SUM(amount),0) total FROM actual_expenses WHERE project_id=? AND date BETWEEN ? AND ?';
const MONTH_BUDGETS_SPENT =
  'SELECT b.id,COALESCE((SELECT SUM(e.amount) FROM actual_expenses e WHERE e.budget_id=b.id),0) spent FROM budget_items b WHERE b.project_id=? AND b.month=?';

function readChange(projectId: number, month: string, expenseId: unknown): Promise<ExpenseChange> {
  const { from, to } = monthRange(month);
  return Promise.all([
    expenseId === null ? [] : select<Omit<ActualExpense, 'details'>>(ONE_EXPENSE, [expenseId]),
    expenseId === null ? [] : select<ExpenseDetail>(ONE_EXPENSE_DETAILS, [expenseId]),
    select<{ total: number }>(MONTH_TOTAL, [projectId, from, to]),
    select<{ id: number; spent: number }>(MONTH_BUDGETS_SPENT, [projectId, month]),
  ]).then(([[row], details, [sum], budgets]) => ({
    expense: row ? { ...row, details } : null,
    monthTotal: Number(sum?.total ?? 0),
    spent: new Map(budgets.map(({ id, spent }) => [id, Number(spent)])),
  }));
}

/**
 * saveExpense, answered in the same call with what the save changed of `month` on the expenses
 * page; a refusal writes nothing and reads nothing.
 */
export async function saveExpenseChanging(input: ExpenseInput, month: string): Promise<{ id: number; change: ExpenseChange }> {
  const statements = expenseStatements(input);
  const { written, read } = await writeThenRead(statements, () => readChange(input.projectId, month, input.id ?? insertedId(0)));
  return { id: input.id ? input.id : written[0].lastInsertId, change: read };
}

/** deleteExpense, answered in the same call with what the deletion changed of `month`. */
export async function deleteExpenseChanging(id: number, projectId: number, month: string): Promise<ExpenseChange> {
  const { read } = await writeThenRead([deletionOf(id)], () => readChange(projectId, month, null));
  return read;
}

/** deleteExpense, answered in the same call with what the page shows of `month` afterwards. */
export async function deleteExpenseShowing(id: number, projectId: number, month: string): Promise<ExpensesShown> {
  const { read } = await writeThenRead([deletionOf(id)], () => readShown(projectId, month));
  return read;
}

/** Its detail lines and its deposit go with it (the database cascades). */
export async function deleteExpense(id: number) {
  const { query, values } = deletionOf(id);
  return execute(query, values);
}

function deletionOf(id: number): Statement {
  return { query: 'DELETE FROM actual_expenses WHERE id=?', values: [id] };
}
