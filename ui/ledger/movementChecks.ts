// The deposit and withdrawal dialog's own checks, before anything is written.
import { checkDate, checkRequired, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';

export const MOVEMENT_ACCOUNT_MISSING = 'Choisissez le compte.';
export const MOVEMENT_DESCRIPTION_MISSING = 'Saisissez une description.';

export interface MovementFields {
  accountId: string;
  date: string;
  amount: string;
  description: string;
}

/** The messages beside the fields, and the amount as read (0 while it cannot be read). */
export function checkMovementForm(form: MovementFields): { errors: FieldErrors; amount: number } {
  const amount = readTypedAmount(form.amount);
  const errors = collectErrors({
    accountId: form.accountId ? null : MOVEMENT_ACCOUNT_MISSING,
    date: checkDate(form.date),
    amount: amount.error,
    description: checkRequired(form.description, MOVEMENT_DESCRIPTION_MISSING),
  });
  return { errors, amount: amount.amount ?? 0 };
}

export const MOVEMENT_AMOUNT_NOT_POSITIVE = 'Le montant doit être supérieur à zéro.';

/** What stops a save once every field reads well; null when the movement can be recorded. */
export function checkMovementSave(amount: number): string | null {
  return amount === 0 ? MOVEMENT_AMOUNT_NOT_POSITIVE : null;
}
