// Savings goals and tontines. A goal gathers the savings (expenses of nature saving) linked to it;
// a tontine is a goal whose contributions are such savings and whose payout is an income.
import { guardAmount, guardDate } from '../lib/inputChecks';
import { execute, insertedId, select, transaction, type ExecuteResult, type Statement } from '../store/gateway';

export type GoalKind = 'goal' | 'tontine';

export interface SavingsGoal {
  id: number;
  project_id: number;
  name: string;
  target_amount: number;
  saved_amount: number;
  target_date: string | null;
  color: string;
  kind: GoalKind;
  /** What version 1 recorded plus every saving linked to the goal. */
  saved: number;
  /** Incomes linked to the goal: a tontine's payout. */
  received: number;
}

export interface GoalInput {
  id?: number;
  projectId: number;
  name: string;
  kind: GoalKind;
  targetAmount: number;
  targetDate: string;
  color: string;
}

export interface ContributionInput {
  projectId: number;
  goal: Pick<SavingsGoal, 'id' | 'name' | 'kind'>;
  date: string;
  amount: number;
  /** The account the saving is paid into; a tontine's contributions go to no account. */
  bankAccountId: number | null;
  memberId: number | null;
}

export interface UnlinkedSaving {
  id: number;
  date: string;
  label: string;
  amount: number;
}

export const GOAL_COLORS = ['#7c3aed', '#0f766e', '#2563eb', '#f59e0b', '#dc2626', '#db2777'];
export const DEFAULT_GOAL_COLOR = '#7c3aed';

export function checkContribution(input: ContributionInput): string | null {
  if (!(input.amount > 0)) return 'Le montant doit être supérieur à zéro.';
  if (input.goal.kind === 'goal' && !input.bankAccountId) return 'Choisissez le compte qui recevra cette épargne.';
  return null;
}

/** Whole months from one month to another, both counted: 2025-03 to 2025-05 is 3. */
function monthsIncluding(from: string, to: string): number {
  const [fromYear, fromMonth] = from.split('-').map(Number);
  const [toYear, toMonth] = to.split('-').map(Number);
  return (toYear - fromYear) * 12 + (toMonth - fromMonth) + 1;
}

export interface GoalProgress {
  saved: number;
  remaining: number;
  percent: number;
  /** What each month up to the goal's date still needs to put aside; null without a date. */
  perMonth: number | null;
}

/** The goal seen from a month: a goal whose month is past asks for all that remains now. */
export function goalProgress(goal: Pick<SavingsGoal, 'target_amount' | 'saved' | 'target_date'>, month: string): GoalProgress {
  const saved = Number(goal.saved);
  const remaining = Math.max(0, goal.target_amount - saved);
  const percent = Math.min(100, Math.floor((saved / goal.target_amount) * 100));
  if (!goal.target_date) return { saved, remaining, percent, perMonth: null };
  const months = Math.max(1, monthsIncluding(month, goal.target_date.slice(0, 7)));
  return { saved, remaining, percent, perMonth: Math.ceil(remaining / months) };
}

export async function listGoals(projectId: number): Promise<SavingsGoal[]> {
  const rows = await select<SavingsGoal>(
    'SELECT g.*,g.saved_amount + COALESCE((SELECT SUM(e.amount) FROM actual_expenses e WHERE e.goal_id=g.id),0) saved,COALESCE((SELECT SUM(i.amount) FROM income_sources i WHERE i.goal_id=g.id),0) received FROM savings_goals g WHERE g.project_id=? ORDER BY g.target_date IS NULL,g.target_date,g.name,g.id',
    [projectId],
  );
  return rows.map((row) => ({ ...row, saved: Number(row.saved), received: Number(row.received) }));
}

export async function saveGoal(input: GoalInput): Promise<ExecuteResult> {
  guardAmount(input.targetAmount, 'montant visé');
  if (input.targetDate) guardDate(input.targetDate);
  const values = [input.name.trim(), input.kind, input.targetAmount, input.targetDate || null, input.color];
  if (input.id) {
    return execute('UPDATE savings_goals SET name=?,kind=?,target_amount=?,target_date=?,color=? WHERE id=? AND project_id=?', [
      ...values,
      input.id,
      input.projectId,
    ]);
  }
  return execute('INSERT INTO savings_goals(name,kind,target_amount,target_date,color,project_id) VALUES(?,?,?,?,?,?)', [
    ...values,
    input.projectId,
  ]);
}

/** Its savings and payout stay, no longer linked to a goal. */
export function deleteGoal(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM savings_goals WHERE id=?', [id]);
}

/** A saving towards the goal: the expense, and its deposit when it goes into an account, all or nothing. */
export async function addContribution(input: ContributionInput): Promise<number> {
  const problem = checkContribution(input);
  if (problem) throw problem;
  guardAmount(input.amount);
  guardDate(input.date);
  const label = input.goal.kind === 'tontine' ? `Cotisation ${input.goal.name}` : `Épargne ${input.goal.name}`;
  const account = input.goal.kind === 'goal' ? input.bankAccountId : null;
  const statements: Statement[] = [
    {
      query:
        "INSERT INTO actual_expenses(project_id,date,nature,label,amount,note,bank_account_id,member_id,goal_id) VALUES(?,?,'saving',?,?,'',?,?,?)",
      values: [input.projectId, input.date, label, input.amount, account, input.memberId, input.goal.id],
    },
  ];
  if (account) {
    statements.push({
      query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_expense_id) VALUES(?,?,'deposit',?,?,?)",
      values: [account, input.date, input.amount, label, insertedId(0)],
    });
  }
  const [expense] = await transaction(statements);
  return expense.lastInsertId;
}

/** The project's savings linked to no goal yet, newest first. */
export function listUnlinkedSavings(projectId: number): Promise<UnlinkedSaving[]> {
  return select<UnlinkedSaving>(
    "SELECT id,date,label,amount FROM actual_expenses WHERE project_id=? AND nature='saving' AND goal_id IS NULL ORDER BY date DESC,id DESC LIMIT 200",
    [projectId],
  );
}

/** Counts an existing saving towards the goal; only a saving of the project is taken. */
export function linkSaving(projectId: number, goalId: number, expenseId: number): Promise<ExecuteResult> {
  return execute(
    "UPDATE actual_expenses SET goal_id=? WHERE id=? AND project_id=? AND nature='saving' AND EXISTS(SELECT 1 FROM savings_goals g WHERE g.id=? AND g.project_id=?)",
    [goalId, expenseId, projectId, goalId, projectId],
  );
}

/** A tontine's payout: an income linked to it. */
export async function recordPayout(
  projectId: number,
  goal: Pick<SavingsGoal, 'id' | 'name'>,
  date: string,
  amount: number,
): Promise<ExecuteResult> {
  if (!(amount > 0)) throw 'Le montant doit être supérieur à zéro.';
  guardAmount(amount);
  guardDate(date);
  return execute("INSERT INTO income_sources(project_id,date,source_type,label,amount,note,goal_id) VALUES(?,?,'other',?,?,'',?)", [
    projectId,
    date,
    `Remise : ${goal.name}`,
    amount,
    goal.id,
  ]);
}
