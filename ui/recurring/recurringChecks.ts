// The recurring dialog's own checks, and the amount typed when a template is entered changed.
import { checkRequired, readTypedAmount, type AmountReading } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';

export const RECURRING_LABEL_MISSING = 'Saisissez le libellé de l’opération.';
export const AMOUNT_NOT_POSITIVE = 'Le montant doit être supérieur à zéro.';
export const DAY_OUT_OF_RANGE = 'Le jour du mois doit être compris entre 1 et 31.';
export const ACCOUNT_NOT_CHOSEN = 'Choisissez le compte qui recevra cette épargne.';

export interface RecurringFields {
  kind: 'income' | 'expense';
  label: string;
  amount: string;
  day: string;
  nature: string;
  accountId: string;
}

/** An amount above zero, as typed. */
export function readPositiveAmount(text: string): AmountReading {
  const amount = readTypedAmount(text);
  return amount.amount === 0 ? { error: AMOUNT_NOT_POSITIVE } : amount;
}

function checkDay(day: string): string | null {
  return /^\s*\d{1,2}\s*$/.test(day) && Number(day) >= 1 && Number(day) <= 31 ? null : DAY_OUT_OF_RANGE;
}

/** The messages beside the fields, the amount as read (0 while it cannot be read) and the day. */
export function checkRecurringFields(form: RecurringFields): { errors: FieldErrors; amount: number; day: number } {
  const amount = readPositiveAmount(form.amount);
  const errors = collectErrors({
    label: checkRequired(form.label, RECURRING_LABEL_MISSING),
    amount: amount.error,
    day: checkDay(form.day),
    accountId: form.kind === 'expense' && form.nature === 'saving' && form.accountId === '' ? ACCOUNT_NOT_CHOSEN : null,
  });
  return { errors, amount: amount.amount ?? 0, day: Number(form.day) };
}
