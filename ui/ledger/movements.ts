// Deposits into and withdrawals from a bank account. Each movement is born paired with a ledger
// entry so the family's money is counted once: a deposit with a saving expense, a withdrawal
// with an income of type bank_withdrawal.
import { guardAmount, guardDate } from '../lib/inputChecks';
import { insertedId, select, transaction, type ExecuteResult, type StatementResult } from '../store/gateway';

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

/** The account's balance over all its movements, or nothing when the account is gone. */
const ACCOUNT_BALANCE =
  "(SELECT ba.opening_balance + COALESCE((SELECT SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END) FROM bank_transactions bt WHERE bt.bank_account_id=ba.id),0) FROM bank_accounts ba WHERE ba.id=?)";

const asExecuteResult = ({ rowsAffected, lastInsertId }: StatementResult): ExecuteResult => ({ rowsAffected, lastInsertId });

/**
 * Records a movement with its paired entry, both or neither. The account must be the project's,
 * and a withdrawal may take at most the account's balance (over all its movements, whatever
 * their date): checked first for the message, and again inside the transaction, so that two
 * withdrawals made at once cannot both pass.
 */
export async function recordBankMovement(input: BankMovementInput): Promise<ExecuteResult> {
  guardDate(input.date);
  guardAmount(input.amount);
  const account = await readAccount(input);
  if (input.type === 'withdrawal' && input.amount > account.balance) throw insufficientBalance(account.balance);

  const typed = input.description.trim();
  if (input.type === 'deposit') {
    const description = typed === '' ? 'Épargne déposée' : typed;
    const [, movement] = await transaction([
      {
        query:
          "INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id) VALUES(?,?,?,'saving',?,?,?,?)",
        values: [
          input.projectId,
          input.date,
          input.budgetId ? input.budgetId : null,
          description,
          input.amount,
          DEPOSIT_NOTE,
          input.bankAccountId,
        ],
      },
      {
        query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_expense_id) VALUES(?,?,'deposit',?,?,?)",
        values: [input.bankAccountId, input.date, input.amount, description, insertedId(0)],
      },
    ]);
    return asExecuteResult(movement);
  }
  const description = typed === '' ? 'Retrait bancaire' : typed;
  try {
    const [, movement] = await transaction([
      {
        // Adds nothing when the balance no longer covers the amount; the movement then names no
        // inserted row and the whole transaction is refused.
        query: `INSERT INTO income_sources(project_id,date,source_type,label,amount,note) SELECT ?,?,'bank_withdrawal',?,?,? WHERE ${ACCOUNT_BALANCE} >= ?`,
        values: [input.projectId, input.date, description, input.amount, WITHDRAWAL_NOTE, input.bankAccountId, input.amount],
      },
      {
        query:
          "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_income_id) VALUES(?,?,'withdrawal',?,?,?)",
        values: [input.bankAccountId, input.date, input.amount, description, insertedId(0)],
      },
    ]);
    return asExecuteResult(movement);
  } catch (error) {
    const now = await readAccount(input);
    if (input.amount > now.balance) throw insufficientBalance(now.balance);
    throw error;
  }
}

async function readAccount(input: BankMovementInput): Promise<{ balance: number }> {
  const [account] = await select<{ project_id: number; balance: number }>(READ_ACCOUNT, [input.bankAccountId]);
  if (!account || account.project_id !== input.projectId) throw ACCOUNT_NOT_IN_PROJECT;
  return { balance: Number(account.balance ?? 0) };
}

/**
 * Deletes the movement through its transfer (its other side and its fee go with it) or its
 * paired entry (the database cascades to the movement), or alone when it has none, in one
 * transaction: the links are read where they are used.
 */
export async function deleteBankMovement(id: number): Promise<ExecuteResult> {
  const results = await transaction([
    { query: 'DELETE FROM account_transfers WHERE id=(SELECT transfer_id FROM bank_transactions WHERE id=?)', values: [id] },
    { query: 'DELETE FROM actual_expenses WHERE id=(SELECT linked_expense_id FROM bank_transactions WHERE id=?)', values: [id] },
    { query: 'DELETE FROM income_sources WHERE id=(SELECT linked_income_id FROM bank_transactions WHERE id=?)', values: [id] },
    { query: 'DELETE FROM bank_transactions WHERE id=?', values: [id] },
  ]);
  return asExecuteResult(results.find((result) => result.rowsAffected > 0) ?? results[3]);
}
