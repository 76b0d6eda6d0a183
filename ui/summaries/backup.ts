import { exclusive, select, tablesText, type Row, type UnitCalls } from '../store/gateway';
import { todayInMadagascar } from '../lib/helpers';
import { goOnWithoutSafetyCopy as goOnWithoutCopy, safetyCopyBeforeReplacing, safetyCopyFailure } from '../shell/safetyCopies';
import { offerFile } from './download';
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

export type BackupData = Record<string, Row[]>;

export interface BackupDocument {
  application: 'Kolvanto';
  version: 3;
  exportedAt: string;
  data: BackupData;
}

/**
 * Rows and values per call of a restore. The host prepares each INSERT once and runs it for
 * every row of the call, so a call's cost is its values, not its statement; a twenty-year
 * household still gives a dozen steps of progress.
 */
export const MAX_ROWS_PER_INSERT = 50_000;
export const MAX_VALUES_PER_INSERT = 1 << 18;
/** Rough bytes per call: a few long texts must not make one call too large for the bridge. */
export const MAX_INSERT_BYTES = 8 << 20;
/** A restore's calls sent before the first of them is answered. */
export const CALLS_IN_FLIGHT = 2;

type Read = UnitCalls['select'];

/** The real columns of every backed-up table with their declared types, in creation order, read in one statement. */
async function tableColumnsWithTypes(read: Read = select): Promise<Map<string, TableColumn[]>> {
  const rows = await read<{ tbl: string; col: string; typ: string }>(
    "SELECT m.name tbl,p.name col,p.type typ FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type='table' ORDER BY m.name,p.cid",
  );
  const columns = new Map<string, TableColumn[]>(BACKUP_TABLES.map((table) => [table, []]));
  for (const row of rows) columns.get(row.tbl)?.push({ name: row.col, type: row.typ });
  return columns;
}

/** The real columns of every backed-up table, in creation order. */
async function tableColumns(read: Read = select): Promise<Map<string, string[]>> {
  const columns = await tableColumnsWithTypes(read);
  return new Map([...columns].map(([table, list]) => [table, list.map((column) => column.name)]));
}

/** The rows of one read, each row's members in the order of its table's columns. */
function inColumnOrder(rows: Row[], columns: string[]): Row[] {
  // Every row of one answer has the same members in the same order, and SELECT * answers them
  // in the table's order already: the rows are rebuilt only when the first one says otherwise.
  const first = rows.length ? Object.keys(rows[0]) : [];
  if (first.length === columns.length && first.every((name, i) => name === columns[i])) return rows;
  return rows.map((row) => {
    const ordered: Row = {};
    for (const column of columns) if (column in row) ordered[column] = row[column];
    return ordered;
  });
}

/**
 * Every row of every table, each row's members in the order of its table's columns. All tables
 * are read in one read transaction: a write from another tab cannot land between two of them.
 */
export async function exportAllTables(): Promise<BackupData> {
  return exclusive({ write: false }, async (unit) => {
    const data: BackupData = {};
    const columnsOf = await tableColumns(unit.select);
    for (const table of BACKUP_TABLES) {
      data[table] = inColumnOrder(await unit.select(`SELECT * FROM ${table}`), columnsOf.get(table)!);
    }
    return data;
  });
}

/**
 * The file's text: two-space indentation, no final line break. JSON.stringify escapes only the
 * quotation mark, the backslash and control characters, plus lone surrogate halves, which UTF-8
 * cannot carry and would otherwise be lost.
 */
export function backupText(document: BackupDocument): string {
  return JSON.stringify(document, null, 2);
}

const TABLE_OPEN = '{\n  "data": {\n';
const TABLE_CLOSE = '\n  }\n}';

/** One member of `data` exactly as backupText writes it at its depth, without its separator. */
export function tableText(table: string, rows: Row[]): string {
  const text = JSON.stringify({ data: { [table]: rows } }, null, 2);
  return text.slice(TABLE_OPEN.length, text.length - TABLE_CLOSE.length);
}

/** The text before the first member of `data`. */
export function documentHead(exportedAt: string): string {
  const fields = JSON.stringify({ application: 'Kolvanto', version: 3, exportedAt }, null, 2);
  return `${fields.slice(0, -'\n}'.length)},\n  "data": {\n`;
}

export const DOCUMENT_TAIL = '\n  }\n}';

export function backupFileName(today: string = todayInMadagascar()): string {
  return `sauvegarde-budget-${today}.json`;
}

/**
 * The backup file's text in pieces; joined, they are backupText of the document. The host
 * writes every table's rows in one read transaction and one answer: read and written again
 * here, forty megabytes of rows would cost seconds.
 */
async function backupFile(): Promise<{ fileName: string; pieces: BlobPart[] }> {
  const exportedAt = new Date().toISOString();
  const fileName = backupFileName();
  return { fileName, pieces: [documentHead(exportedAt), await tablesText(BACKUP_TABLES), DOCUMENT_TAIL] };
}

export async function buildBackup(): Promise<{ fileName: string; text: string }> {
  const { fileName, pieces } = await backupFile();
  return { fileName, text: await new Blob(pieces).text() };
}

export async function createBackup(): Promise<void> {
  const { fileName, pieces } = await backupFile();
  offerFile(fileName, 'application/json', pieces);
}

interface InsertBatch {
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

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function sameNames(a: string[], b: string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

/** The checks a restore makes before it writes anything: `data` and each of its tables are lists of rows. */
function rowLists(data: unknown): Map<string, unknown[]> {
  if (data === undefined || data === null) data = {};
  if (!isPlainObject(data)) throw new Error('Contenu de sauvegarde invalide : « data » n’est pas un objet');
  const lists = new Map<string, unknown[]>();
  for (const table of BACKUP_TABLES) {
    const rows = (data as Record<string, unknown>)[table] ?? [];
    if (!Array.isArray(rows)) throw new Error(`Contenu de sauvegarde invalide : la table ${table} n’est pas une liste`);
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
function* insertBatches(lists: Map<string, unknown[]>, columnsOf: Map<string, TableColumn[]>): Generator<InsertBatch> {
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
      if (!isPlainObject(row)) throw new Error(`Contenu de sauvegarde invalide : une ligne de ${table} n’est pas un objet`);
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
        if (!column) throw new Error(`Colonne inconnue dans la table ${table} : ${names[i]}`);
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
function rowsInLists(lists: Map<string, unknown[]>): number {
  let total = 0;
  for (const rows of lists.values()) total += rows.length;
  return total;
}

/** The indexes that the schema declares (not those SQLite makes for a UNIQUE), with their own text. */
const DECLARED_INDEXES = "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid";

function quotedName(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

export type RestoreProgress = (rowsDone: number, rowsTotal: number) => void;

/** What a restore of a file still being read does or learns ahead of its rows. */
interface EarlyRestoreSteps {
  /** The tables' columns, asked for already. */
  columns?: Promise<Map<string, TableColumn[]>>;
  /** Hears when the deletions have left, before the host has made them. */
  onEmptying?: () => void;
}

/**
 * Replaces the content of every table with the given rows, as one unit: either everything is
 * replaced and every reference resolves, or the earlier content stays exactly as it was.
 * Foreign keys are off inside the unit and on again afterwards. The unit spans many calls; the
 * host lets no other call (another tab's) run inside it, they wait until it ends.
 *
 * The rows may still be on their way (a file being read): the tables are emptied meanwhile, and
 * rows that never come, or come bad, roll the unit back with the rest.
 */
export async function restoreAllTables(data: unknown, onProgress?: RestoreProgress, early: EarlyRestoreSteps = {}): Promise<void> {
  const onTheirWay = data instanceof Promise;
  // Rows that fail to come are heard where they are awaited, below.
  if (onTheirWay) data.catch(() => undefined);
  const checkedAlready = onTheirWay ? undefined : rowLists(data);
  const columnsOf = await (early.columns ?? tableColumnsWithTypes());
  await exclusive({ foreignKeys: false }, async (unit) => {
    // Each index is built once from the restored rows, far faster than kept in order row after
    // row; its own text from the schema makes it again exactly as it was.
    const indexes = await unit.select<{ name: string; sql: string }>(DECLARED_INDEXES);
    const emptying = unit.transaction([
      ...indexes.map(({ name }) => ({ query: `DROP INDEX ${quotedName(name)}` })),
      ...[...BACKUP_TABLES].reverse().map((table) => ({ query: `DELETE FROM ${table}` })),
    ]);
    early.onEmptying?.();
    await emptying;
    const lists = checkedAlready ?? rowLists(await data);
    const total = rowsInLists(lists);
    let done = 0;
    onProgress?.(done, total);
    // A few calls in flight: the host decodes one while it writes the one before, and the page
    // checks the next meanwhile. The host runs them in the order they were made.
    const writing: Promise<void>[] = [];
    const allAnswered = () => Promise.allSettled(writing);
    try {
      for (const batch of insertBatches(lists, columnsOf)) {
        if (writing.length >= CALLS_IN_FLIGHT) await writing.shift();
        const call = unit.executeEach(batch.sql, batch.rows).then(() => {
          done += batch.rows.length;
          onProgress?.(done, total);
        });
        call.catch(() => undefined); // answered in turn below; a refusal must not go unheard meanwhile
        writing.push(call);
      }
      while (writing.length) await writing.shift();
      // Rows without a column are skipped, not written: the count still ends at its total.
      if (done < total) onProgress?.(total, total);
    } catch (error) {
      // A refused row or call: every call under way is answered before the unit is rolled back.
      await allAnswered();
      throw error;
    }
    if (indexes.length) await unit.transaction(indexes.map(({ sql }) => ({ query: sql })));
    const broken = await unit.select('PRAGMA foreign_key_check');
    if (broken.length) {
      const first = broken[0];
      throw new Error(
        `Référence introuvable : la table ${first.table} (ligne ${first.rowid}) renvoie à une ligne absente de ${first.parent}`,
      );
    }
  });
}

/**
 * Reads a backup file's bytes (a leading byte-order mark is skipped) as a document of this
 * application. The text is parsed once `beforeParsing` settles: the page does nothing else until
 * the parse ends, so the calls that must leave before it do so first.
 */
async function readBackupDocument(file: BackupFile, beforeParsing?: Promise<void>): Promise<Record<string, unknown>> {
  const bytes = file instanceof Blob ? await file.arrayBuffer() : file;
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error('Fichier illisible : ce n’est pas un texte UTF-8 valide');
  }
  await beforeParsing;
  let document: unknown;
  try {
    document = JSON.parse(text);
  } catch {
    throw new Error('Fichier illisible : ce n’est pas un document JSON');
  }
  if (!isPlainObject(document) || document.application !== 'Kolvanto') throw new Error('Fichier non reconnu');
  return document;
}

/**
 * Up to this size, the host copies and empties the database while the page reads the file. The
 * unit is then open while the file is parsed, and the host rolls back a unit left without calls
 * for ten seconds: a file this size is parsed long before that, even on a slow machine.
 */
const PREPARED_WHILE_READING_MAX_BYTES = 64 << 20;

/** Whether the file opens as this application's backups do: the marker comes first in every one it writes. */
async function opensAsBackup(file: BackupFile): Promise<boolean> {
  const head = file instanceof Blob ? await file.slice(0, 256).arrayBuffer() : file.slice(0, 256);
  const text = new TextDecoder().decode(head);
  return /^\uFEFF?\s*\{\s*"application"\s*:\s*"Kolvanto"/.test(text);
}

export type BackupFile = Blob | ArrayBuffer | Uint8Array;

/**
 * Reads a chosen backup file and restores it. A backup is always written as valid UTF-8: bytes
 * that are not mean a damaged file, refused rather than restored with replacement characters in
 * place of the family's texts.
 *
 * The host keeps a safety copy of the database before anything is replaced. When that copy
 * cannot be made, `goOnWithoutSafetyCopy` is asked (once the file is known readable); without
 * it the restore is refused. Answers false when the user chose not to go on (nothing changed).
 *
 * A file that opens as a backup is read while the host makes the copy and empties the tables
 * inside the restore's unit: a file found bad then rolls the unit back, and the earlier content
 * stays as it was. Any other file is read whole first, and nothing is copied for it.
 */
export async function restoreBackup(
  file: BackupFile,
  onProgress?: RestoreProgress,
  goOnWithoutSafetyCopy?: (question: string) => Promise<boolean>,
): Promise<boolean> {
  // A read that leaves while the file's first bytes are looked at, instead of after the copy.
  const columns = tableColumnsWithTypes();
  columns.catch(() => undefined);
  const size = file instanceof Blob ? file.size : file.byteLength;
  if (size > PREPARED_WHILE_READING_MAX_BYTES || !(await opensAsBackup(file))) {
    const document = await readBackupDocument(file);
    if (!(await safetyCopyBeforeReplacing(goOnWithoutSafetyCopy))) return false;
    await restoreAllTables(document.data, onProgress, { columns });
    return true;
  }
  // The host copies the database, opens the unit and empties the tables in a few calls, each
  // sent once the one before is answered; the parse, which holds the page for hundreds of
  // milliseconds, waits until the last of them has left, and runs while the host empties.
  let parseNow: () => void = () => undefined;
  const deletionsSent = new Promise<void>((resolve) => (parseNow = resolve));
  try {
    const copy = safetyCopyFailure();
    const document = readBackupDocument(file, deletionsSent);
    document.catch(() => undefined);
    const failure = await copy;
    if (failure !== null) {
      parseNow();
      // The file's own refusal comes before any question about the copy.
      const { data } = await document;
      if (!(await goOnWithoutCopy(failure, goOnWithoutSafetyCopy))) return false;
      await restoreAllTables(data, onProgress, { columns });
      return true;
    }
    await restoreAllTables(
      document.then(({ data }) => data),
      onProgress,
      { columns, onEmptying: parseNow },
    );
    return true;
  } finally {
    parseNow();
  }
}
