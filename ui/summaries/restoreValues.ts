// What a restore accepts in a column, checked before anything is written. The page's numbers
// hold integers exactly only up to 2^53 − 1: a larger id would come back as another row's id
// and a later deletion would remove the wrong row.

/** A column of a backed-up table as the database declares it. */
export interface TableColumn {
  name: string;
  /** The declared type, as pragma_table_info gives it ("INTEGER", "TEXT", …). */
  type: string;
}

/** SQLite's rule: a declared type containing "INT" gives the column integer affinity. */
function holdsIntegers(column: TableColumn): boolean {
  return /INT/i.test(column.type);
}

/** Dates are texts in columns named date or …_date. */
function holdsDates(column: TableColumn): boolean {
  return column.name === 'date' || column.name.endsWith('_date');
}

const MONTH_LENGTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The number written by text[from, to) in decimal digits, or −1 when one of them is not a digit. */
function digitsValue(text: string, from: number, to: number): number {
  let value = 0;
  for (let i = from; i < to; i += 1) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

/** A real day of the calendar, written YYYY-MM-DD. Read character by character: a restore asks it for every date. */
export function isCalendarDate(value: string): boolean {
  if (value.length !== 10 || value.charCodeAt(4) !== 45 || value.charCodeAt(7) !== 45) return false;
  const year = digitsValue(value, 0, 4);
  const month = digitsValue(value, 5, 7);
  const day = digitsValue(value, 8, 10);
  if (year < 0 || month < 1 || month > 12 || day < 1) return false;
  if (month === 2 && day === 29) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return day <= MONTH_LENGTHS[month - 1];
}

/** What the column accepts, as the host checks it when it reads a file itself: see valueTest. */
export function columnCheck(column: TableColumn): 'integer' | 'date' | null {
  if (holdsIntegers(column)) return 'integer';
  return holdsDates(column) ? 'date' : null;
}

/**
 * The column's quick test of a value: true when restoreValueProblem has nothing to say about it.
 * Null when it never has, whatever the value.
 */
export function valueTest(column: TableColumn): ((value: unknown) => boolean) | null {
  if (holdsIntegers(column)) {
    return (value) => value === null || value === undefined || (typeof value === 'number' && Number.isSafeInteger(value));
  }
  if (holdsDates(column)) {
    return (value) => value === null || value === undefined || (typeof value === 'string' && isCalendarDate(value));
  }
  return null;
}

function shown(value: unknown): string {
  if (typeof value === 'string') return `« ${value.length > 40 ? `${value.slice(0, 40)}…` : value} »`;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return typeof value;
  }
}

/**
 * Why a backup's value cannot go into its column, or null when it can. `row` counts from 1 in
 * the table's list. An absent value (null) is left to the table's own constraints.
 */
export function restoreValueProblem(table: string, row: number, column: TableColumn, value: unknown): string | null {
  if (value === null || value === undefined) return null;
  const where = () => `table ${table}, ligne ${row}, colonne ${column.name}`;
  if (holdsIntegers(column)) {
    if (typeof value !== 'number' || !Number.isSafeInteger(value)) {
      return `Contenu de sauvegarde invalide : ${where()} : ${shown(value)} n’est pas un nombre entier entre −9 007 199 254 740 991 et 9 007 199 254 740 991`;
    }
    return null;
  }
  if (holdsDates(column) && (typeof value !== 'string' || !isCalendarDate(value))) {
    return `Contenu de sauvegarde invalide : ${where()} : ${shown(value)} n’est pas une date du calendrier (AAAA-MM-JJ)`;
  }
  return null;
}
