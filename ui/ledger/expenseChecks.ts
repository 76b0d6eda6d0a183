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
