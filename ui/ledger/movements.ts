// Deposits into and withdrawals from a bank account. Each movement is born paired with a ledger
// entry so the family's money is counted once: a deposit with a saving expense, a withdrawal
// with an income of type bank_withdrawal.
import { execute, select, type ExecuteResult } from '../store/gateway';

export type MovementType = 'deposit' | 'withdrawal';

export interface BankMovementInput {
  projectId: number;
  bankAccountId: number;
  date: string;
  type: MovementType;
  amount: number;
  description: string;
  /** A saving budget item of the month; deposits only. */
  budgetId?: number | null;
}

export interface BankMovement {
  id: number;
  bank_account_id: number;
  date: string;
  type: string;
  amount: number;
  description: string;
  linked_expense_id: number | null;
  linked_income_id: number | null;
  created_at: string;
  bank_name: string;
  account_number: string;
}

export const ACCOUNT_NOT_IN_PROJECT = 'Compte bancaire introuvable pour ce projet.';
export const DEPOSIT_NOTE = 'Dépôt créé depuis Épargne à la banque';
export const WITHDRAWAL_NOTE = 'Retrait créé depuis Épargne à la banque';

export function insufficientBalance(balance: number): string {
  // Plain digits on purpose: the amount reads as typed, not as a formatted figure.
  return `Solde insuffisant. Solde disponible : ${String(balance)} Ar.`;
}

const LIST_MOVEMENTS =
  'SELECT bt.*,b.name bank_name,ba.account_number FROM bank_transactions bt JOIN bank_accounts ba ON ba.id=bt.bank_account_id JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=? AND bt.date BETWEEN ? AND ? AND (? IS NULL OR b.id=?) ORDER BY bt.date DESC,bt.id DESC';

/** The project's movements between two dates (both included), newest first; bankId 0 or none keeps every bank. */
export async function listBankMovements(projectId: number, from: string, to: string, bankId?: number | null): Promise<BankMovement[]> {
  const bank = bankId ? bankId : null;
  return select<BankMovement>(LIST_MOVEMENTS, [projectId, from, to, bank, bank]);
}

const READ_ACCOUNT =
  "SELECT b.project_id,ba.opening_balance + COALESCE(SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END),0) balance FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id LEFT JOIN bank_transactions bt ON bt.bank_account_id=ba.id WHERE ba.id=? GROUP BY ba.id,b.project_id";

/**
 * Records a movement with its paired entry. The account must be the project's, and a withdrawal
 * may take at most the account's balance (over all its movements, whatever their date).
 */
export async function recordBankMovement(input: BankMovementInput): Promise<ExecuteResult> {
  const [account] = await select<{ project_id: number; balance: number }>(READ_ACCOUNT, [input.bankAccountId]);
  if (!account || account.project_id !== input.projectId) throw ACCOUNT_NOT_IN_PROJECT;
  const balance = Number(account.balance ?? 0);
  if (input.type === 'withdrawal' && input.amount > balance) throw insufficientBalance(balance);

  const typed = input.description.trim();
  if (input.type === 'deposit') {
    const description = typed === '' ? 'Épargne déposée' : typed;
    const expense = await execute(
      "INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id) VALUES(?,?,?,'saving',?,?,?,?)",
      [input.projectId, input.date, input.budgetId ? input.budgetId : null, description, input.amount, DEPOSIT_NOTE, input.bankAccountId],
    );
    return execute(
      "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_expense_id) VALUES(?,?,'deposit',?,?,?)",
      [input.bankAccountId, input.date, input.amount, description, expense.lastInsertId],
    );
  }
  const description = typed === '' ? 'Retrait bancaire' : typed;
  const income = await execute(
    "INSERT INTO income_sources(project_id,date,source_type,label,amount,note) VALUES(?,?,'bank_withdrawal',?,?,?)",
    [input.projectId, input.date, description, input.amount, WITHDRAWAL_NOTE],
  );
  return execute(
    "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_income_id) VALUES(?,?,'withdrawal',?,?,?)",
    [input.bankAccountId, input.date, input.amount, description, income.lastInsertId],
  );
}

/** Deletes the movement through its paired entry or its transfer (the database cascades to the movement), or alone when it has none. */
export async function deleteBankMovement(id: number): Promise<ExecuteResult> {
  const [links] = await select<{ linked_expense_id: number | null; linked_income_id: number | null; transfer_id: number | null }>(
    'SELECT linked_expense_id,linked_income_id,transfer_id FROM bank_transactions WHERE id=?',
    [id],
  );
  // One side of a transfer goes with the whole transfer: its other side and its fee.
  if (links?.transfer_id) return execute('DELETE FROM account_transfers WHERE id=?', [links.transfer_id]);
  if (links?.linked_expense_id) return execute('DELETE FROM actual_expenses WHERE id=?', [links.linked_expense_id]);
  if (links?.linked_income_id) return execute('DELETE FROM income_sources WHERE id=?', [links.linked_income_id]);
  return execute('DELETE FROM bank_transactions WHERE id=?', [id]);
}
