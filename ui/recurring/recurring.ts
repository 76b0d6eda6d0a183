// Templates of incomes and expenses that come back every month, and what became of each one in
// a month. A template is entered only when the user says so; entering and skipping are recorded
// per month, so a template is offered once a month at most, and a restore replays nothing.
import { execute, insertedId, select, transaction, type ExecuteResult, type Statement } from '../store/gateway';
import { monthRange } from '../lib/helpers';
import { guardAmount, guardMonth } from '../lib/inputChecks';

export type RecurringKind = 'income' | 'expense';

export interface RecurringEntry {
  id: number;
  project_id: number;
  kind: RecurringKind;
  label: string;
  amount: number;
  day_of_month: number;
  source_type: string;
  category: string;
  nature: string;
  member_id: number | null;
  bank_account_id: number | null;
  active: number;
  created_at: string;
  member_name: string | null;
  bank_name: string | null;
  account_number: string | null;
}

export interface RecurringInput {
  id?: number;
  projectId: number;
  kind: RecurringKind;
  label: string;
  amount: number;
  dayOfMonth: number;
  sourceType: string;
  category: string;
  nature: string;
  memberId: number | null;
  bankAccountId: number | null;
}

export const RECURRING_NOTE = 'Saisie depuis les opérations récurrentes';
export const ALREADY_HANDLED = 'Cette opération a déjà été saisie ou ignorée pour ce mois.';

const LIST =
  'SELECT r.*,fm.name member_name,bk.name bank_name,ba.account_number FROM recurring_entries r LEFT JOIN family_members fm ON fm.id=r.member_id LEFT JOIN bank_accounts ba ON ba.id=r.bank_account_id LEFT JOIN banks bk ON bk.id=ba.bank_id WHERE r.project_id=?';

export function listRecurring(projectId: number): Promise<RecurringEntry[]> {
  return select<RecurringEntry>(`${LIST} ORDER BY r.day_of_month,r.label,r.id`, [projectId]);
}

/** Active templates not yet entered nor skipped in the month, by day of the month. */
export function pendingRecurring(projectId: number, month: string): Promise<RecurringEntry[]> {
  return select<RecurringEntry>(
    `${LIST} AND r.active=1 AND NOT EXISTS(SELECT 1 FROM recurring_entry_months m WHERE m.recurring_id=r.id AND m.month=?) ORDER BY r.day_of_month,r.label,r.id`,
    [projectId, month],
  );
}

export async function saveRecurring(input: RecurringInput): Promise<ExecuteResult> {
  guardAmount(input.amount);
  const expense = input.kind === 'expense';
  const values = [
    input.kind,
    input.label.trim(),
    input.amount,
    input.dayOfMonth,
    expense ? 'monthly_income' : input.sourceType,
    expense ? input.category.trim() : '',
    expense ? input.nature : 'expense',
    expense && input.memberId ? input.memberId : null,
    expense && input.nature === 'saving' && input.bankAccountId ? input.bankAccountId : null,
  ];
  if (input.id) {
    return execute(
      'UPDATE recurring_entries SET kind=?,label=?,amount=?,day_of_month=?,source_type=?,category=?,nature=?,member_id=?,bank_account_id=? WHERE id=? AND project_id=?',
      [...values, input.id, input.projectId],
    );
  }
  return execute(
    'INSERT INTO recurring_entries(kind,label,amount,day_of_month,source_type,category,nature,member_id,bank_account_id,project_id) VALUES(?,?,?,?,?,?,?,?,?,?)',
    [...values, input.projectId],
  );
}

/** A suspended template is no longer offered; what it entered stays, and it can be taken up again. */
export function setRecurringActive(id: number, projectId: number, active: boolean): Promise<ExecuteResult> {
  return execute('UPDATE recurring_entries SET active=? WHERE id=? AND project_id=?', [active ? 1 : 0, id, projectId]);
}

/** What it entered stays; only the record of its months goes with it. */
export function deleteRecurring(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM recurring_entries WHERE id=?', [id]);
}

/** The template's day in the month, or the month's last day when the month is shorter. */
export function dueDate(month: string, dayOfMonth: number): string {
  const last = monthRange(month).to;
  const day = Math.min(dayOfMonth, Number(last.slice(8)));
  return `${month}-${String(day).padStart(2, '0')}`;
}

/**
 * Enters a template in a month with the given amount: the income or the expense (with its deposit
 * for a saving, tied to the month's budget of its category when there is one) and the month's
 * record, all or nothing. A second entry of the same month is refused by the database.
 */
export async function enterRecurring(entry: RecurringEntry, month: string, amount: number): Promise<void> {
  guardAmount(amount);
  guardMonth(month);
  const date = dueDate(month, entry.day_of_month);
  const statements: Statement[] = [];
  if (entry.kind === 'income') {
    statements.push(
      {
        query: 'INSERT INTO income_sources(project_id,date,source_type,label,amount,note) VALUES(?,?,?,?,?,?)',
        values: [entry.project_id, date, entry.source_type, entry.label, amount, RECURRING_NOTE],
      },
      {
        query: "INSERT INTO recurring_entry_months(recurring_id,month,outcome,income_id) VALUES(?,?,'entered',?)",
        values: [entry.id, month, insertedId(0)],
      },
    );
  } else {
    const account = entry.nature === 'saving' ? entry.bank_account_id : null;
    statements.push(
      {
        query:
          'INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id,member_id) VALUES(?,?,(SELECT MIN(id) FROM budget_items WHERE project_id=? AND month=? AND category=?),?,?,?,?,?,?)',
        values: [
          entry.project_id,
          date,
          entry.project_id,
          month,
          entry.category,
          entry.nature,
          entry.label,
          amount,
          RECURRING_NOTE,
          account,
          entry.member_id,
        ],
      },
      {
        query: "INSERT INTO recurring_entry_months(recurring_id,month,outcome,expense_id) VALUES(?,?,'entered',?)",
        values: [entry.id, month, insertedId(0)],
      },
    );
    if (account) {
      statements.push({
        query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_expense_id) VALUES(?,?,'deposit',?,?,?)",
        values: [account, date, amount, entry.label, insertedId(0)],
      });
    }
  }
  try {
    await transaction(statements);
  } catch (error) {
    throw isUniqueRefusal(error) ? ALREADY_HANDLED : error;
  }
}

/** Leaves the template out of this month only. */
export async function skipRecurring(entry: RecurringEntry, month: string): Promise<void> {
  try {
    await execute("INSERT INTO recurring_entry_months(recurring_id,month,outcome) VALUES(?,?,'skipped')", [entry.id, month]);
  } catch (error) {
    throw isUniqueRefusal(error) ? ALREADY_HANDLED : error;
  }
}

/** SQLite's extended code for a UNIQUE refusal. */
const isUniqueRefusal = (error: unknown) => String(error).includes('(code: 2067)');
