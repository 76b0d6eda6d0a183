// The goal dialog's and the saving/payout dialog's own checks, before anything is written.
import { checkDate, checkRequired, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';

export const GOAL_NAME_MISSING = 'Saisissez le nom de l’objectif.';
export const TARGET_NOT_POSITIVE = 'Le montant visé doit être supérieur à zéro.';
export const AMOUNT_NOT_POSITIVE = 'Le montant doit être supérieur à zéro.';
export const ACCOUNT_NOT_CHOSEN = 'Choisissez le compte qui recevra cette épargne.';
export const SAVING_NOT_CHOSEN = 'Choisissez une épargne.';

export interface GoalFields {
  name: string;
  target: string;
  /** '' when the goal has no target date. */
  date: string;
}

/** The messages beside the fields and the target as read (0 while it cannot be read). */
export function checkGoalFields(form: GoalFields): { errors: FieldErrors; target: number } {
  const target = readTypedAmount(form.target);
  const errors = collectErrors({
    name: checkRequired(form.name, GOAL_NAME_MISSING),
    target: target.error ?? (target.amount === 0 ? TARGET_NOT_POSITIVE : null),
    date: form.date === '' ? null : checkDate(form.date),
  });
  return { errors, target: target.amount ?? 0 };
}

export interface EntryFields {
  date: string;
  amount: string;
  accountId: string;
}

/** A saving or a tontine's payout; a saving towards a goal needs the account that receives it. */
export function checkEntryFields(form: EntryFields, needsAccount: boolean): { errors: FieldErrors; amount: number } {
  const amount = readTypedAmount(form.amount);
  const errors = collectErrors({
    date: checkDate(form.date),
    amount: amount.error ?? (amount.amount === 0 ? AMOUNT_NOT_POSITIVE : null),
    accountId: needsAccount && form.accountId === '' ? ACCOUNT_NOT_CHOSEN : null,
  });
  return { errors, amount: amount.amount ?? 0 };
}

/** Linking an earlier saving to a goal: one must be chosen. */
export function checkLinkFields(form: { expenseId: string }): FieldErrors {
  return collectErrors({ expenseId: form.expenseId === '' ? SAVING_NOT_CHOSEN : null });
}
