// A restore's work that needs no database: the file read as a document, its rows checked and
// grouped into calls. Kept apart from the store so that a worker can run it alone.
import { refusalText } from './restoreRefusals';
import { restoreValueProblem, valueTest, type TableColumn } from './restoreValues';

/**
 * Every table a backup holds. The first nineteen keep the order of earlier files, each after the
 * tables its references name; tables added later come last (a restore checks every reference once
 * all rows are in, so their place does not matter to it).
 */
export const BACKUP_TABLES = [
  'projects',
  'family_members',
  'accounts',
  'categories',
  'banks',
  'bank_accounts',
  'custom_budget_categories',
  'income_sources',
  'budget_items',
  'budget_details',
  'actual_expenses',
  'expense_details',
  'bank_transactions',
  'transactions',
  'budgets',
  'recurring_transactions',
  'debts',
  'savings_goals',
  'settings',
  'recurring_entries',
  'recurring_entry_months',
  'account_transfers',
] as const;

/**
 * Rows and values per call of a restore. The host prepares each INSERT once and runs it for
 * every row of the call, so a call's cost is its values, not its statement; a twenty-year
 * household still gives a dozen steps of progress.
 */
export const MAX_ROWS_PER_INSERT = 50_000;
export const MAX_VALUES_PER_INSERT = 1 << 18;
/** Rough bytes per call: a few long texts must not make one call too large for the bridge. */
export const MAX_INSERT_BYTES = 8 << 20;

export interface InsertBatch {
  table: string;
  /** A one-row INSERT, run by the host for each of `rows`. */
  sql: string;
  rows: unknown[][];
  bytes: number;
}

/** An upper bound of a value's size on the way to the host (a text's UTF-8 bytes, escapes aside). */
function valueSize(value: unknown, table: string): number {
  if (typeof value === 'string') return value.length * 3 + 2;
  if (typeof value !== 'object' || value === null) return 24;
  try {
    return JSON.stringify(value).length;
  } catch {
    throw new Error(`Contenu de sauvegarde invalide : une valeur de la table ${table} est trop imbriquée`);
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function sameNames(a: string[], b: string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

/** The checks a restore makes before it writes anything: `data` and each of its tables are lists of rows. */
export function rowLists(data: unknown): Map<string, unknown[]> {
  if (data === undefined || data === null) data = {};
  if (!isPlainObject(data)) throw new Error(refusalText({ kind: 'dataNotObject' }, new Map()));
  const lists = new Map<string, unknown[]>();
  for (const table of BACKUP_TABLES) {
    const rows = (data as Record<string, unknown>)[table] ?? [];
    if (!Array.isArray(rows)) throw new Error(refusalText({ kind: 'tableNotList', table }, new Map()));
    lists.set(table, rows);
  }
  return lists;
}

/**
 * Checks every row against its table's real columns and groups consecutive rows with the same
 * columns into calls of one INSERT run for each row, handing each call over as soon as it is
 * complete: the next one is checked while the host writes this one. A bad row throws, and the
 * unit that is writing the earlier calls is rolled back.
 */
export function* insertBatches(lists: Map<string, unknown[]>, columnsOf: Map<string, TableColumn[]>): Generator<InsertBatch> {
  for (const [table, rows] of lists) {
    const known = new Map(columnsOf.get(table)!.map((column) => [column.name, column]));
    let current: (InsertBatch & { perCall: number }) | undefined;
    // Rows of one table mostly share their members: each member's column and test are looked up
    // once for a run of rows with the same names, not for each of a hundred thousand values.
    let names: string[] = [];
    let columns: (TableColumn | undefined)[] = [];
    let tests: (((value: unknown) => boolean) | null)[] = [];
    for (let index = 0; index < rows.length; index += 1) {
      const row = rows[index];
      if (!isPlainObject(row)) throw new Error(refusalText({ kind: 'rowNotObject', table }, columnsOf));
      const rowNames = Object.keys(row);
      if (!rowNames.length) continue;
      const sameShape = sameNames(names, rowNames);
      if (!sameShape) {
        names = rowNames;
        columns = names.map((name) => known.get(name));
        tests = columns.map((column) => (column ? valueTest(column) : null));
      }
      const values = Object.values(row);
      let bytes = 0;
      for (let i = 0; i < values.length; i += 1) {
        const column = columns[i];
        if (!column) throw new Error(refusalText({ kind: 'unknownColumn', table, column: names[i] }, columnsOf));
        const value = values[i];
        const test = tests[i];
        if (test && !test(value)) throw new Error(restoreValueProblem(table, index + 1, column, value)!);
        bytes += valueSize(value, table);
      }
      if (!current || !sameShape || current.rows.length >= current.perCall || current.bytes + bytes > MAX_INSERT_BYTES) {
        if (current) yield current;
        const perCall = Math.min(MAX_ROWS_PER_INSERT, Math.floor(MAX_VALUES_PER_INSERT / names.length));
        const marks = new Array(names.length).fill('?').join(',');
        current = { table, perCall, sql: `INSERT INTO ${table} (${names.join(',')}) VALUES (${marks})`, rows: [], bytes: 0 };
      }
      current.rows.push(values);
      current.bytes += bytes;
    }
    if (current) yield current;
  }
}

/** Every row of the lists, as the progress counts them: known before the first write without looking into any. */
export function rowsInLists(lists: Map<string, unknown[]>): number {
  let total = 0;
  for (const rows of lists.values()) total += rows.length;
  return total;
}

/** A chosen backup file: as the file input gives it, or its bytes. */
export type BackupFile = Blob | ArrayBuffer | Uint8Array;

export async function backupFileBytes(file: BackupFile): Promise<ArrayBuffer | Uint8Array> {
  return file instanceof Blob ? file.arrayBuffer() : file;
}

/** A file's bytes as text; a backup is always valid UTF-8, and anything else is a damaged file. */
export function backupFileText(bytes: ArrayBuffer | Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error(refusalText({ kind: 'notUtf8' }, new Map()));
  }
}

/** The text as a document of this application. */
export function backupDocument(text: string): Record<string, unknown> {
  let document: unknown;
  try {
    document = JSON.parse(text);
  } catch {
    throw new Error(refusalText({ kind: 'notJson' }, new Map()));
  }
  if (!isPlainObject(document) || document.application !== 'Kolvanto') throw new Error(refusalText({ kind: 'notBackup' }, new Map()));
  return document;
}

/** One call of a planned restore: its rows as the JSON text of their list (or its UTF-8 bytes), ready to be sent. */
export interface PlannedCall {
  sql: string;
  count: number;
  rows: string | Uint8Array<ArrayBuffer>;
}

/** What planning a restore gives, in order: the count of rows, then each call as soon as it is made. */
export type PlanStep = { total: number } | { call: PlannedCall };

/**
 * The whole way from a file's bytes to its calls; throws the restore's own refusal of a bad file.
 * The file is read whole before the first step; each call is checked as it is asked for.
 */
export function* restoreSteps(
  bytes: ArrayBuffer | Uint8Array,
  columnsOf: Map<string, TableColumn[]>,
  asBytes: boolean,
): Generator<PlanStep> {
  const lists = rowLists(backupDocument(backupFileText(bytes)).data);
  yield { total: rowsInLists(lists) };
  for (const batch of insertBatches(lists, columnsOf)) {
    const text = JSON.stringify(batch.rows);
    yield { call: { sql: batch.sql, count: batch.rows.length, rows: asBytes ? utf8Bytes(text) : text } };
  }
}

const encoder = new TextEncoder();

/**
 * The text's UTF-8 bytes. Encoding into room made for the longest case is three times faster
 * in Chromium than `encode` on a call's megabytes; the copy of what was written is the cheap part.
 */
export function utf8Bytes(text: string): Uint8Array<ArrayBuffer> {
  const room = new Uint8Array(text.length * 3);
  const { written } = encoder.encodeInto(text, room);
  return room.slice(0, written);
}
