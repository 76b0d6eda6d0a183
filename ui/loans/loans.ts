// Money lent to people (they owe the family) or borrowed from them (the family owes them), and the
// repayments tied to each loan: a repayment received is an income, a repayment paid an expense.
// What a loan still asks for is its amount less what version 1 recorded as paid and its repayments.
import { guardAmount, guardDate } from '../lib/inputChecks';
import { execute, select, type ExecuteResult } from '../store/gateway';

/** 'owed': the family lent, someone owes it; 'owing': the family borrowed and owes. */
export type LoanDirection = 'owed' | 'owing';

export interface Loan {
  id: number;
  project_id: number;
  direction: LoanDirection;
  person: string;
  total_amount: number;
  paid_amount: number;
  due_date: string | null;
  note: string;
  status: string;
  created_at: string;
  lent_on: string | null;
  /** Everything repaid so far. */
  repaid: number;
  remaining: number;
}

export interface LoanInput {
  id?: number;
  projectId: number;
  direction: LoanDirection;
  person: string;
  amount: number;
  date: string;
  dueDate: string;
  note: string;
}

export interface Repayment {
  id: number;
  date: string;
  label: string;
  amount: number;
}

export const DIRECTIONS: { value: LoanDirection; label: string }[] = [
  { value: 'owed', label: 'Argent prêté (on doit à la famille)' },
  { value: 'owing', label: 'Argent emprunté (la famille doit)' },
];

export function directionLabel(direction: string): string {
  return direction === 'owing' ? 'Emprunté' : 'Prêté';
}

/** The loan's date: the one typed, or for a version-1 debt the day it was recorded. */
export const loanDate = (loan: Loan) => loan.lent_on ?? loan.created_at.slice(0, 10);

export function repaymentLabel(loan: Pick<Loan, 'direction' | 'person'>): string {
  return loan.direction === 'owed' ? `Remboursement de ${loan.person}` : `Remboursement à ${loan.person}`;
}

export function tooMuch(remaining: number): string {
  return `Le remboursement dépasse le reste dû (${String(remaining)} Ar).`;
}

const REPAID =
  'd.paid_amount + COALESCE((SELECT SUM(i.amount) FROM income_sources i WHERE i.debt_id=d.id),0) + COALESCE((SELECT SUM(e.amount) FROM actual_expenses e WHERE e.debt_id=d.id),0)';

/** Open loans first, then by date, newest first. */
export async function listLoans(projectId: number): Promise<Loan[]> {
  const rows = await select<Loan>(`SELECT d.*,${REPAID} repaid FROM debts d WHERE d.project_id=?`, [projectId]);
  const loans = rows.map((row) => ({ ...row, repaid: Number(row.repaid), remaining: Math.max(0, row.total_amount - Number(row.repaid)) }));
  return loans.sort(
    (a, b) => Number(a.remaining === 0) - Number(b.remaining === 0) || loanDate(b).localeCompare(loanDate(a)) || b.id - a.id,
  );
}

/** What people still owe the family, and what the family still owes. */
export async function loanTotals(projectId: number): Promise<{ owedToFamily: number; owedByFamily: number; count: number }> {
  const [row] = await select(
    `SELECT COALESCE(SUM(CASE WHEN direction='owed' THEN MAX(0,total_amount-repaid) END),0) owed,COALESCE(SUM(CASE WHEN direction='owing' THEN MAX(0,total_amount-repaid) END),0) owing,COUNT(*) count FROM (SELECT d.direction,d.total_amount,${REPAID} repaid FROM debts d WHERE d.project_id=?)`,
    [projectId],
  );
  return { owedToFamily: Number(row?.owed ?? 0), owedByFamily: Number(row?.owing ?? 0), count: Number(row?.count ?? 0) };
}

export async function saveLoan(input: LoanInput): Promise<ExecuteResult> {
  guardAmount(input.amount);
  guardDate(input.date);
  if (input.dueDate) guardDate(input.dueDate);
  const values = [input.direction, input.person.trim(), input.amount, input.date, input.dueDate || null, input.note.trim()];
  if (input.id) {
    return execute('UPDATE debts SET direction=?,person=?,total_amount=?,lent_on=?,due_date=?,note=? WHERE id=? AND project_id=?', [
      ...values,
      input.id,
      input.projectId,
    ]);
  }
  return execute('INSERT INTO debts(direction,person,total_amount,lent_on,due_date,note,project_id) VALUES(?,?,?,?,?,?,?)', [
    ...values,
    input.projectId,
  ]);
}

/** Its repayments go with it (the database cascades, in the same statement). */
export function deleteLoan(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM debts WHERE id=?', [id]);
}

export function listRepayments(loanId: number): Promise<Repayment[]> {
  return select<Repayment>(
    'SELECT id,date,label,amount FROM income_sources WHERE debt_id=? UNION ALL SELECT id,date,label,amount FROM actual_expenses WHERE debt_id=? ORDER BY date,id',
    [loanId, loanId],
  );
}

/**
 * Records a repayment as an income (the family is repaid) or an expense (the family repays),
 * tied to the loan. The database writes it only while it fits in what remains, so two quick
 * presses cannot repay more than the loan.
 */
export async function recordRepayment(projectId: number, loan: Loan, date: string, amount: number): Promise<void> {
  if (!(amount > 0)) throw 'Le montant doit être supérieur à zéro.';
  guardAmount(amount);
  guardDate(date);
  const label = repaymentLabel(loan);
  const fits = `FROM debts d WHERE d.id=? AND d.project_id=? AND d.direction=? AND d.total_amount - (${REPAID}) >= ?`;
  const written =
    loan.direction === 'owed'
      ? await execute(
          `INSERT INTO income_sources(project_id,date,source_type,label,amount,note,debt_id) SELECT ?,?,'debt_paid_to_family',?,?,'',d.id ${fits}`,
          [projectId, date, label, amount, loan.id, projectId, 'owed', amount],
        )
      : await execute(
          `INSERT INTO actual_expenses(project_id,date,nature,label,amount,note,debt_id) SELECT ?,?,'family_debt',?,?,'',d.id ${fits}`,
          [projectId, date, label, amount, loan.id, projectId, 'owing', amount],
        );
  if (written.rowsAffected === 0) {
    const [fresh] = (await listLoans(projectId)).filter((candidate) => candidate.id === loan.id);
    throw tooMuch(fresh?.remaining ?? 0);
  }
}
