// The income dialog's own checks, before anything is written.
import { checkDate, checkRequired, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';

export const INCOME_LABEL_MISSING = 'Saisissez la source du revenu.';

export interface IncomeFields {
  date: string;
  label: string;
  amount: string;
}

/** The messages beside the fields, and the amount as read (0 while it cannot be read). */
export function checkIncomeForm(form: IncomeFields): { errors: FieldErrors; amount: number } {
  const amount = readTypedAmount(form.amount);
  const errors = collectErrors({
    date: checkDate(form.date),
    label: checkRequired(form.label, INCOME_LABEL_MISSING),
    amount: amount.error,
  });
  return { errors, amount: amount.amount ?? 0 };
}

export const INCOME_AMOUNT_NOT_POSITIVE = 'Le montant doit être supérieur à zéro.';

/** What stops a save once every field reads well; null when the income can be saved. */
export function checkIncomeSave(amount: number): string | null {
  return amount === 0 ? INCOME_AMOUNT_NOT_POSITIVE : null;
}
