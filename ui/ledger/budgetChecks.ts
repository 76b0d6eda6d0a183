// The budget dialog's own checks, before anything is written.
import { checkMonth, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, detailKey, type FieldErrors } from '../shell/fieldErrors';
import { OTHER_CATEGORY } from './budgets';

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

export const NEW_CATEGORY_MISSING = 'Saisissez le libellé de la nouvelle catégorie.';
export const PLANNED_NOT_POSITIVE = 'Le montant prévu doit être supérieur à zéro.';
export const BUDGET_ACCOUNT_MISSING = 'Choisissez le compte qui recevra cette épargne.';
export const DETAILS_OVER_PLANNED = 'Le total des détails ne peut pas dépasser le budget prévu.';

export interface BudgetChoices {
  category: string;
  newCategory: string;
  nature: string;
  accountId: string;
}

/** The category the budget is saved under: the typed one, trimmed, when "Autre" is chosen. */
export function chosenCategory(form: Pick<BudgetChoices, 'category' | 'newCategory'>): string {
  return form.category === OTHER_CATEGORY ? form.newCategory.trim() : form.category;
}

/**
 * What stops a save once every field reads well, asked in this order; null when the budget can be
 * saved. `planned` and `details` are the figures read by checkBudgetForm.
 */
export function checkBudgetSave(form: BudgetChoices, planned: number, details: number[]): string | null {
  if (chosenCategory(form) === '') return NEW_CATEGORY_MISSING;
  if (planned === 0) return PLANNED_NOT_POSITIVE;
  if (form.nature === 'saving' && !form.accountId) return BUDGET_ACCOUNT_MISSING;
  if (details.reduce((sum, line) => sum + line, 0) > planned) return DETAILS_OVER_PLANNED;
  return null;
}
