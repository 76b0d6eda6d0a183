// The budget dialog's own checks, before anything is written.
import { checkMonth, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, detailKey, type FieldErrors } from '../shell/fieldErrors';

export const BUDGET_MONTH_MISSING = 'Choisissez d’abord le mois du budget (champ « Mois » de la page).';
export const ALERT_UNREADABLE = 'Saisissez un pourcentage entier entre 1 et 100.';

export interface BudgetFields {
  planned: string;
  alert: string;
  details: { amount: string }[];
}


/**
 * The messages beside the fields (`month` is shown in the dialog: the month is chosen on the
 * page) and the figures as read, 0 where they cannot be read. An empty detail amount means 0.
 */
export function checkBudgetForm(
  form: BudgetFields,
  month: string,
): { errors: FieldErrors; planned: number; alert: number; details: number[] } {
  const planned = readTypedAmount(form.planned);
  const alert = readTypedAmount(form.alert);
  const details = form.details.map((line) => readTypedAmount(line.amount, 0));
  const errors = collectErrors({
    month: checkMonth(month) && BUDGET_MONTH_MISSING,
    planned: planned.error,
    alert: alert.error && ALERT_UNREADABLE,
    ...Object.fromEntries(details.map((line, index) => [detailKey(index), line.error])),
  });
  return { errors, planned: planned.amount ?? 0, alert: alert.amount ?? 0, details: details.map((line) => line.amount ?? 0) };
}

