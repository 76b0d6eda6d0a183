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

/** A real day of the calendar, written YYYY-MM-DD. */
export function isCalendarDate(value: string): boolean {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!parts) return false;
  const [year, month, day] = [Number(parts[1]), Number(parts[2]), Number(parts[3])];
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const lengths = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
  return day <= lengths[month - 1];
}

/** Whether restoreValueProblem can find anything wrong in this column's values. */
export function columnHasChecks(column: TableColumn): boolean {
  return holdsIntegers(column) || holdsDates(column);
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
