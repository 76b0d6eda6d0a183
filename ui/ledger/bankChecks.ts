// The bank and account dialogs' own checks, before anything is written.
import { checkRequired, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';

export const BANK_NAME_MISSING = 'Saisissez le nom de la banque ou de l’institution.';
export const ACCOUNT_NUMBER_MISSING = 'Saisissez le numéro de compte.';
export const BANK_NOT_CHOSEN = 'Choisissez la banque du compte.';

export interface AccountFields {
  accountNumber: string;
  openingBalance: string;
}

/** An empty opening balance means 0. */
function checkAccountFields(form: AccountFields) {
  const opening = readTypedAmount(form.openingBalance, 0);
  return {
    checks: { accountNumber: checkRequired(form.accountNumber, ACCOUNT_NUMBER_MISSING), openingBalance: opening.error },
    openingBalance: opening.amount ?? 0,
  };
}

export function checkBankForm(form: AccountFields & { name: string }): { errors: FieldErrors; openingBalance: number } {
  const account = checkAccountFields(form);
  return {
    errors: collectErrors({ name: checkRequired(form.name, BANK_NAME_MISSING), ...account.checks }),
    openingBalance: account.openingBalance,
  };
}

export function checkAccountForm(form: AccountFields & { bankId: string }): { errors: FieldErrors; openingBalance: number } {
  const account = checkAccountFields(form);
  return {
    errors: collectErrors({ bankId: form.bankId ? null : BANK_NOT_CHOSEN, ...account.checks }),
    openingBalance: account.openingBalance,
  };
}
