// Banks, their accounts and the accounts' balances.
import { guardAmount, guardName } from '../lib/inputChecks';
import { execute, insertedId, select, transaction, type ExecuteResult } from '../store/gateway';
import { ACCOUNT_NUMBER_MISSING, BANK_NAME_MISSING } from './bankChecks';
import { sortByFrench } from '../lib/search';

export interface Bank {
  id: number;
  project_id: number;
  name: string;
  institution_type: string;
  created_at: string;
}

export interface BankAccount {
  id: number;
  bank_id: number;
  account_number: string;
  holder: string;
  opening_balance: number;
  active: number;
  created_at: string;
  bank_name: string;
  institution_type: string;
  /** Opening balance plus deposits minus withdrawals, whatever their date. */
  balance: number;
}

export interface BankInput {
  projectId: number;
  name: string;
  institutionType: string;
  accountNumber: string;
  holder: string;
  openingBalance: number;
}

/** Stored value, text offered in the bank dialog, label under the bank's name. */
export const INSTITUTION_TYPES: { value: string; choice: string; label: string }[] = [
  { value: 'bank', choice: 'Banque', label: 'Banque' },
  { value: 'mobile_money', choice: 'Mobile Money', label: 'Mobile Money' },
  { value: 'microfinance', choice: 'Microfinance / OTIV', label: 'Microfinance / OTIV' },
  { value: 'other', choice: 'Autre', label: 'Autre institution' },
];

export function institutionTypeLabel(institutionType: string): string {
  return INSTITUTION_TYPES.find((type) => type.value === institutionType)?.label ?? 'Banque';
}

export async function listBanks(projectId: number): Promise<Bank[]> {
  return sortByFrench(await select<Bank>('SELECT * FROM banks WHERE project_id=? ORDER BY name', [projectId]), (bank) => bank.name);
}

export async function listBankAccounts(projectId: number): Promise<BankAccount[]> {
  const rows = await select<BankAccount>(
    // Each balance from the account's movements in its index, not a sort of every movement of the project.
    "SELECT ba.*,b.name bank_name,b.institution_type, ba.opening_balance + COALESCE((SELECT SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END) FROM bank_transactions bt WHERE bt.bank_account_id=ba.id),0) balance FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=? ORDER BY b.name,ba.account_number",
    [projectId],
  );
  return sortByFrench(rows, (account) => account.bank_name);
}

/** An account as a form offers it for choice: what names it, without the balance. */
export type AccountChoice = Pick<BankAccount, 'id' | 'bank_name' | 'account_number'>;

/** The project's accounts in the order of listBankAccounts; a form's choice needs no balance, the costly part. */
export async function listAccountChoices(projectId: number): Promise<AccountChoice[]> {
  const rows = await select<AccountChoice>(
    'SELECT ba.id,b.name bank_name,ba.account_number FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=? ORDER BY b.name,ba.account_number',
    [projectId],
  );
  return sortByFrench(rows, (account) => account.bank_name);
}

/** Creates a bank with its first account, both or neither; returns the new bank's id. */
export async function createBankWithAccount(input: BankInput): Promise<number> {
  guardName(input.name, BANK_NAME_MISSING);
  guardAccount(input.accountNumber, input.openingBalance);
  const [bank] = await transaction([
    {
      query: 'INSERT INTO banks(project_id,name,institution_type) VALUES(?,?,?)',
      values: [input.projectId, input.name.trim(), input.institutionType],
    },
    {
      query: 'INSERT INTO bank_accounts(bank_id,account_number,holder,opening_balance) VALUES(?,?,?,?)',
      values: [insertedId(0), input.accountNumber.trim(), input.holder.trim(), input.openingBalance],
    },
  ]);
  return bank.lastInsertId;
}

function guardAccount(accountNumber: string, openingBalance: number): void {
  guardName(accountNumber, ACCOUNT_NUMBER_MISSING);
  guardAmount(openingBalance, 'solde initial');
}

export async function addBankAccount(
  bankId: number,
  accountNumber: string,
  holder: string,
  openingBalance: number,
): Promise<ExecuteResult> {
  guardAccount(accountNumber, openingBalance);
  return execute('INSERT INTO bank_accounts(bank_id,account_number,holder,opening_balance) VALUES(?,?,?,?)', [
    bankId,
    accountNumber.trim(),
    holder.trim(),
    openingBalance,
  ]);
}

/** Refused by the database while a movement, a budget or an expense names the account. */
export function deleteBankAccount(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM bank_accounts WHERE id=?', [id]);
}

/** Takes the bank's accounts with it; refused while one of them is named elsewhere. */
export function deleteBank(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM banks WHERE id=?', [id]);
}

/** Each bank's total (sum of its accounts' balances) and the total of every account. */
export function bankTotals(accounts: BankAccount[]): { total: number; byBank: Map<number, number> } {
  const byBank = new Map<number, number>();
  let total = 0;
  for (const account of accounts) {
    const balance = Number(account.balance) || 0;
    total += balance;
    byBank.set(account.bank_id, (byBank.get(account.bank_id) ?? 0) + balance);
  }
  return { total, byBank };
}
