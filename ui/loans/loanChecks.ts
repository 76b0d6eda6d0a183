// The loan and repayment dialogs' own checks, before anything is written.
import { checkDate, checkRequired, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';
import { tooMuch } from './loans';

export const LOAN_PERSON_MISSING = 'Saisissez le nom de la personne.';
export const AMOUNT_NOT_POSITIVE = 'Le montant doit être supérieur à zéro.';
export const DUE_BEFORE_LOAN = 'L’échéance ne peut pas précéder la date du prêt.';

export const belowRepaid = (repaid: number) =>
  `Le montant ne peut pas être inférieur à ce qui a déjà été remboursé (${String(repaid)} Ar).`;

export interface LoanFields {
  person: string;
  amount: string;
  date: string;
  /** '' when the loan has no due date. */
  dueDate: string;
}

/** A due date is optional; once given it must be real and not before the loan. */
function checkDueDate(dueDate: string, date: string): string | null {
  if (dueDate === '') return null;
  return checkDate(dueDate) ?? (checkDate(date) === null && dueDate < date ? DUE_BEFORE_LOAN : null);
}

/** The messages beside the fields and the amount as read; `repaid` is what the loan has already received. */
export function checkLoanFields(form: LoanFields, repaid = 0): { errors: FieldErrors; amount: number } {
  const amount = readTypedAmount(form.amount);
  const read = amount.amount ?? 0;
  const errors = collectErrors({
    person: checkRequired(form.person, LOAN_PERSON_MISSING),
    amount: amount.error ?? (read === 0 ? AMOUNT_NOT_POSITIVE : read < repaid ? belowRepaid(repaid) : null),
    date: checkDate(form.date),
    dueDate: checkDueDate(form.dueDate, form.date),
  });
  return { errors, amount: read };
}

/** A repayment: a real date and an amount above zero that fits in what remains. */
export function checkRepaymentFields(form: { date: string; amount: string }, remaining: number): { errors: FieldErrors; amount: number } {
  const amount = readTypedAmount(form.amount);
  const read = amount.amount ?? 0;
  const errors = collectErrors({
    date: checkDate(form.date),
    amount: amount.error ?? (read === 0 ? AMOUNT_NOT_POSITIVE : read > remaining ? tooMuch(remaining) : null),
  });
  return { errors, amount: read };
}
