// Transfers between two accounts of a project: a withdrawal from one and a deposit into the other,
// both owned by the transfer, with an optional fee recorded as an expense of the month. The pair
// never touches the money available; the fee does.
import { execute, insertedId, select, transaction, type ExecuteResult, type Statement } from '../store/gateway';
import { ACCOUNT_NOT_IN_PROJECT, insufficientBalance } from '../ledger/movements';

export interface TransferInput {
  projectId: number;
  date: string;
  fromAccountId: number;
  toAccountId: number;
  amount: number;
  fee: number;
  note: string;
}

export interface AccountTransfer {
  id: number;
  project_id: number;
  date: string;
  from_account_id: number;
  to_account_id: number;
  amount: number;
  fee: number;
  note: string;
  created_at: string;
  from_label: string;
  to_label: string;
}

export const TRANSFER_FEE_LABEL = 'Frais de transfert';
export const SAME_ACCOUNT = 'Choisissez deux comptes différents.';

/** The form's checks that need no data; null when the transfer may be tried. */
export function checkTransferForm(input: TransferInput): string | null {
  if (!input.fromAccountId || !input.toAccountId) return 'Choisissez le compte de départ et le compte d’arrivée.';
  if (input.fromAccountId === input.toAccountId) return SAME_ACCOUNT;
  if (!(input.amount > 0)) return 'Le montant doit être supérieur à zéro.';
  if (input.fee < 0) return 'Les frais ne peuvent pas être négatifs.';
  return null;
}

const ACCOUNT =
  "SELECT ba.id,b.project_id,b.name||' '||ba.account_number label,ba.opening_balance + COALESCE((SELECT SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END) FROM bank_transactions bt WHERE bt.bank_account_id=ba.id),0) balance FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id WHERE ba.id IN (?,?)";

/**
 * Records the transfer with its two movements and its fee, all or nothing. The source may give at
 * most its balance, as for a withdrawal.
 */
export async function recordTransfer(input: TransferInput): Promise<number> {
  const problem = checkTransferForm(input);
  if (problem) throw problem;
  const accounts = await select<{ id: number; project_id: number; label: string; balance: number }>(ACCOUNT, [
    input.fromAccountId,
    input.toAccountId,
  ]);
  const from = accounts.find((account) => account.id === input.fromAccountId);
  const to = accounts.find((account) => account.id === input.toAccountId);
  if (!from || !to || from.project_id !== input.projectId || to.project_id !== input.projectId) throw ACCOUNT_NOT_IN_PROJECT;
  const balance = Number(from.balance ?? 0);
  if (input.amount > balance) throw insufficientBalance(balance);

  const note = input.note.trim();
  const statements: Statement[] = [
    {
      query: 'INSERT INTO account_transfers(project_id,date,from_account_id,to_account_id,amount,fee,note) VALUES(?,?,?,?,?,?,?)',
      values: [input.projectId, input.date, input.fromAccountId, input.toAccountId, input.amount, input.fee, note],
    },
    {
      query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,transfer_id) VALUES(?,?,'withdrawal',?,?,?)",
      values: [input.fromAccountId, input.date, input.amount, `Virement vers ${to.label}`, insertedId(0)],
    },
    {
      query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,transfer_id) VALUES(?,?,'deposit',?,?,?)",
      values: [input.toAccountId, input.date, input.amount, `Virement depuis ${from.label}`, insertedId(0)],
    },
  ];
  if (input.fee > 0) {
    statements.push({
      query: "INSERT INTO actual_expenses(project_id,date,nature,label,amount,note,transfer_id) VALUES(?,?,'expense',?,?,?,?)",
      values: [input.projectId, input.date, TRANSFER_FEE_LABEL, input.fee, `Virement de ${from.label} vers ${to.label}`, insertedId(0)],
    });
  }
  const [transfer] = await transaction(statements);
  return transfer.lastInsertId;
}

/** The month's transfers of the project, newest first. */
export function listTransfers(projectId: number, from: string, to: string): Promise<AccountTransfer[]> {
  return select<AccountTransfer>(
    "SELECT t.*,fb.name||' '||fa.account_number from_label,tb.name||' '||ta.account_number to_label FROM account_transfers t JOIN bank_accounts fa ON fa.id=t.from_account_id JOIN banks fb ON fb.id=fa.bank_id JOIN bank_accounts ta ON ta.id=t.to_account_id JOIN banks tb ON tb.id=ta.bank_id WHERE t.project_id=? AND t.date BETWEEN ? AND ? ORDER BY t.date DESC,t.id DESC",
    [projectId, from, to],
  );
}

/** Both movements and the fee go with it (the database cascades, in the same statement). */
export function deleteTransfer(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM account_transfers WHERE id=?', [id]);
}
