// The expense dialog's own checks, before anything is written.
import { checkDate, checkRequired, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, detailKey, type FieldErrors } from '../shell/fieldErrors';

export const EXPENSE_LABEL_MISSING = 'Saisissez le libellé de la dépense.';

export interface ExpenseFields {
  date: string;
  label: string;
  amount: string;
  details: { amount: string }[];
}

/** The messages beside the fields and the amounts as read (0 where they cannot be read; an empty detail amount is 0). */
export function checkExpenseForm(form: ExpenseFields): { errors: FieldErrors; amount: number; details: number[] } {
  const amount = readTypedAmount(form.amount);
  const details = form.details.map((line) => readTypedAmount(line.amount, 0));
  const errors = collectErrors({
    date: checkDate(form.date),
    label: checkRequired(form.label, EXPENSE_LABEL_MISSING),
    amount: amount.error,
    ...Object.fromEntries(details.map((line, index) => [detailKey(index), line.error])),
  });
  return { errors, amount: amount.amount ?? 0, details: details.map((line) => line.amount ?? 0) };
}

export const EXPENSE_AMOUNT_NOT_POSITIVE = 'Le montant doit être supérieur à zéro.';
export const EXPENSE_OUTSIDE_MONTH = 'La date doit appartenir au mois actuellement affiché.';
export const EXPENSE_ACCOUNT_MISSING = 'Choisissez le compte qui reçoit l’épargne.';
export const EXPENSE_DETAILS_OVER_AMOUNT = 'Le total des détails ne peut pas dépasser le montant de la dépense.';

export interface ExpenseChoices {
  date: string;
  nature: string;
  accountId: string;
}

/**
 * What stops a save once every field reads well, asked in this order; null when the expense can
 * be saved. `amount` and `details` are the figures read by checkExpenseForm; `month` is the one shown.
 */
export function checkExpenseSave(form: ExpenseChoices, amount: number, details: number[], month: string): string | null {
  if (amount === 0) return EXPENSE_AMOUNT_NOT_POSITIVE;
  if (form.date.slice(0, 7) !== month) return EXPENSE_OUTSIDE_MONTH;
  if (form.nature === 'saving' && !form.accountId) return EXPENSE_ACCOUNT_MISSING;
  if (details.reduce((sum, line) => sum + line, 0) > amount) return EXPENSE_DETAILS_OVER_AMOUNT;
  return null;
}
