// What the entry forms accept, as pure functions: typed amounts in whole Ariary, real dates and
// months, names that are more than spaces. Each check answers a French message or nothing, so a
// form can show it beside its field; the data operations call the guards below as a last line.
import { formatAriary } from './helpers';

/** The largest whole number that the page's arithmetic keeps exact: sums and balances stay right. */
export const LARGEST_AMOUNT = Number.MAX_SAFE_INTEGER;
export const FIRST_YEAR = 1900;
export const LAST_YEAR = 2100;

export const AMOUNT_MISSING = 'Saisissez un montant.';
export const AMOUNT_NOT_WHOLE = 'Saisissez un montant en Ariary entiers, sans virgule ni décimales (ex. 1.500.000).';
export const AMOUNT_UNREADABLE = 'Saisissez le montant en chiffres, par exemple 1.500.000 ou 1 500 000.';
export const AMOUNT_NEGATIVE = 'Le montant ne peut pas être négatif.';
export const AMOUNT_TOO_LARGE = `Ce montant est trop grand : au plus ${formatAriary(LARGEST_AMOUNT)}.`;
export const DATE_MISSING = 'Saisissez la date.';
export const DATE_INVALID = `Saisissez une date réelle (jj/mm/aaaa) dont l’année est entre ${FIRST_YEAR} et ${LAST_YEAR}.`;
export const MONTH_MISSING = 'Choisissez un mois.';
export const MONTH_INVALID = `Choisissez un mois réel dont l’année est entre ${FIRST_YEAR} et ${LAST_YEAR}.`;

export type AmountReading = { amount: number; error?: undefined } | { amount?: undefined; error: string };

// Digits grouped by three as the app writes them (1.500.000) or as people type them, with an
// ordinary, a no-break or a narrow no-break space.
const GROUPED = /^\d{1,3}(?:[. \u00a0\u202f]\d{3})+$/;
const PLAIN = /^\d+$/;
const DECIMAL = /^\d+(?:[. \u00a0\u202f]\d{3})*[.,]\d+$/;
const SIGNED = /^[-\u2212+]/;

/**
 * Reads an amount typed in a form: "1.500.000", "1 500 000" and "1500000" all give 1500000; a
 * trailing "Ar" is allowed. A decimal part ("12,5", "12.5"), exponents, signs and figures beyond
 * LARGEST_AMOUNT are refused, never rounded. Empty text is refused unless `emptyAs` says what it means.
 */
export function readTypedAmount(text: string, emptyAs?: number): AmountReading {
  const typed = text.trim().replace(/\s*ar$/i, '');
  if (typed === '') return emptyAs === undefined ? { error: AMOUNT_MISSING } : { amount: emptyAs };
  if (SIGNED.test(typed)) {
    const rest = readTypedAmount(typed.slice(1));
    if (rest.error || typed[0] === '+') return rest;
    return rest.amount === 0 ? rest : { error: AMOUNT_NEGATIVE };
  }
  if (!PLAIN.test(typed) && !GROUPED.test(typed)) {
    return { error: DECIMAL.test(typed) ? AMOUNT_NOT_WHOLE : AMOUNT_UNREADABLE };
  }
  const digits = typed.replace(/\D/g, '');
  if (BigInt(digits) > BigInt(LARGEST_AMOUNT)) return { error: AMOUNT_TOO_LARGE };
  return { amount: Number(digits) };
}

/** The total of typed amounts shown while the user types: what cannot be read yet counts 0. */
export function typedTotal(texts: string[]): number {
  return texts.reduce((sum, text) => sum + (readTypedAmount(text, 0).amount ?? 0), 0);
}

/** The day of a date written YYYY-MM-DD when it exists on the calendar and its year is in range. */
function isRealDate(date: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1) return false;
  return day <= new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** A date field's value (YYYY-MM-DD, '' when the field is empty or incomplete). */
export function checkDate(date: string): string | null {
  if (date.trim() === '') return DATE_MISSING;
  return isRealDate(date) ? null : DATE_INVALID;
}

/** A month field's value (YYYY-MM, '' when emptied). */
export function checkMonth(month: string): string | null {
  if (month.trim() === '') return MONTH_MISSING;
  return isRealDate(`${month}-01`) ? null : MONTH_INVALID;
}

/** A required text: empty or spaces only gives the field's own message. */
export function checkRequired(text: string, message: string): string | null {
  return text.trim() === '' ? message : null;
}

// Guards for the data operations: a value that no form should let through is refused before
// anything is written, rather than stored as a row that no page can show again.

export function guardAmount(amount: unknown, what = 'montant'): void {
  if (typeof amount !== 'number' || !Number.isSafeInteger(amount) || amount < 0) {
    throw `Valeur refusée : le ${what} doit être un nombre entier d’Ariary entre 0 et ${formatAriary(LARGEST_AMOUNT)}.`;
  }
}

export function guardDate(date: unknown): void {
  if (typeof date !== 'string' || !isRealDate(date)) throw `Valeur refusée : ${DATE_INVALID}`;
}

export function guardMonth(month: unknown): void {
  if (typeof month !== 'string' || checkMonth(month) !== null) throw `Valeur refusée : ${MONTH_INVALID}`;
}

export function guardName(name: unknown, message: string): void {
  if (typeof name !== 'string' || name.trim() === '') throw message;
}
