import { bridgeTakesBytes, exclusive, RowsText, select, tablesText, type Row, type UnitCalls } from '../store/gateway';
import { todayInMadagascar } from '../lib/helpers';
import { goOnWithoutSafetyCopy as goOnWithoutCopy, safetyCopyBeforeReplacing, safetyCopyFailure } from '../shell/safetyCopies';
import { offerFile } from './download';
import { BACKUP_TABLES, insertBatches, rowLists, rowsInLists, type BackupFile } from './restorePlan';
import { planRestoreAside, type RestorePlan } from './restoreAside';
import { planRestoreOnHost } from './restoreOnHost';
import type { TableColumn } from './restoreValues';

export { BACKUP_TABLES, MAX_INSERT_BYTES, MAX_ROWS_PER_INSERT, MAX_VALUES_PER_INSERT } from './restorePlan';

export type BackupData = Record<string, Row[]>;

export interface BackupDocument {
  application: 'Kolvanto';
  version: 3;
  exportedAt: string;
  data: BackupData;
}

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

/** The indexes that the schema declares (not those SQLite makes for a UNIQUE), with their own text. */
const DECLARED_INDEXES = "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid";

function quotedName(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

export type RestoreProgress = (rowsDone: number, rowsTotal: number) => void;

/** Writes one call's rows and answers how many; null when there was no such call (a file the host reads). */
interface WriteCall {
  write(unit: UnitCalls): Promise<number | null>;
}

/** The calls that write a restore's rows, and how many rows they hold (known at once, or later). */
interface Writes {
  total: number | Promise<number>;
  calls: Iterable<WriteCall> | AsyncIterable<WriteCall>;
}

/** Checked one call ahead of the host, while it writes the call before. */
function writesOf(lists: Map<string, unknown[]>, columnsOf: Map<string, TableColumn[]>): Writes {
  function* calls() {
    for (const { sql, rows } of insertBatches(lists, columnsOf)) {
      yield { write: async (unit: UnitCalls) => (await unit.executeEach(sql, rows), rows.length) };
    }
  }
  return { total: rowsInLists(lists), calls: calls() };
}

function plannedWrites(plan: RestorePlan): Writes {
  async function* calls() {
    for await (const call of plan.calls) {
      if ('write' in call) {
        yield call;
      } else {
        const { sql, rows, count } = call;
        yield { write: async (unit: UnitCalls) => (await unit.executeEach(sql, new RowsText(rows)), count) };
      }
    }
  }
  return { total: plan.total, calls: calls() };
}

/**
 * Replaces the content of every table with the given rows, as one unit: either everything is
 * replaced and every reference resolves, or the earlier content stays exactly as it was.
 * Foreign keys are off inside the unit and on again afterwards. The unit spans many calls; the
 * host lets no other call (another tab's) run inside it, they wait until it ends.
 */
export async function restoreAllTables(data: unknown, onProgress?: RestoreProgress): Promise<void> {
  const lists = rowLists(data);
  await replaceAllTables(writesOf(lists, await tableColumnsWithTypes()), onProgress);
}

/**
 * The same with rows that may still be on their way (a file being read): the tables are emptied
 * meanwhile, and rows that never come, or come bad, roll the unit back with the rest.
 */
async function replaceAllTables(rows: Writes | Promise<Writes>, onProgress?: RestoreProgress): Promise<void> {
  if (rows instanceof Promise) rows.catch(() => undefined);
  await exclusive({ foreignKeys: false }, async (unit) => {
    // Each index is built once from the restored rows, far faster than kept in order row after
    // row; its own text from the schema makes it again exactly as it was.
    const indexes = await unit.select<{ name: string; sql: string }>(DECLARED_INDEXES);
    await unit.transaction([
      ...indexes.map(({ name }) => ({ query: `DROP INDEX ${quotedName(name)}` })),
      ...[...BACKUP_TABLES].reverse().map((table) => ({ query: `DELETE FROM ${table}` })),
    ]);
    const { total, calls } = await rows;
    let done = 0;
    // A file the host reads is counted once it is read: its first calls may be written before.
    let known = typeof total === 'number' ? total : undefined;
    const report = () => {
      if (known !== undefined) onProgress?.(Math.min(done, known), known);
    };
    if (known === undefined) {
      Promise.resolve(total).then(
        (count) => {
          known = count;
          report();
        },
        () => undefined, // the file's refusal reaches the restore through its calls
      );
    }
    report();
    // A few calls in flight: the host decodes one while it writes the one before, and the page
    // checks the next meanwhile. The host runs them in the order they were made.
    const writing: Promise<void>[] = [];
    const allAnswered = () => Promise.allSettled(writing);
    try {
      for await (const call of calls) {
        if (writing.length >= CALLS_IN_FLIGHT) await writing.shift();
        const written = call.write(unit).then((count) => {
          if (count === null) return;
          done += count;
          report();
        });
        written.catch(() => undefined); // answered in turn below; a refusal must not go unheard meanwhile
        writing.push(written);
      }
      while (writing.length) await writing.shift();
      // Rows without a column are skipped, not written: the count still ends at its total.
      known = await total;
      if (done < known) onProgress?.(known, known);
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
 * Up to this size, the host copies and empties the database while the file is still being
 * prepared. The unit is then open meanwhile, and the host rolls back a unit left without calls
 * for ten seconds: a file this size is prepared long before that, even on a slow machine.
 */
const PREPARED_WHILE_READING_MAX_BYTES = 64 << 20;

/** Whether the file opens as this application's backups do: the marker comes first in every one it writes. */
async function opensAsBackup(file: BackupFile): Promise<boolean> {
  const head = file instanceof Blob ? await file.slice(0, 256).arrayBuffer() : file.slice(0, 256);
  const text = new TextDecoder().decode(head);
  return /^\uFEFF?\s*\{\s*"application"\s*:\s*"Kolvanto"/.test(text);
}

/** A chosen file on its way to a restore: read, checked and cut into calls away from the page. */
export interface PreparedRestore {
  file: BackupFile;
  /** The rows counted and their calls on their way, or the refusal of the file with the text the user is shown. */
  plan: Promise<RestorePlan>;
  /** Settles once every call is made (where a worker makes them), or the file is refused. */
  finished: Promise<void>;
  /** Whether the file opens as a backup: read first, so that it does not wait behind the whole file's read. */
  opensAsBackup: Promise<boolean>;
  /** Every call made or the file refused: whether it was refused. Undefined until then. */
  refused?: boolean;
  /** Stops the work; the restore is not made. */
  discard(): void;
}

/** Up to this size (the host's largest call, less room for the rest of it) the host reads the file itself. */
const READ_BY_HOST_MAX_BYTES = (64 << 20) - (1 << 20);

function sizeOf(file: BackupFile): number {
  return file instanceof Blob ? file.size : file.byteLength;
}

/**
 * Starts reading a chosen file for a restore. Nothing is written or copied: the user may still
 * answer no, and `discard` then drops the work. Where the bridge carries bytes, the host reads
 * the file (`byHost` says otherwise); else a worker of the page does.
 */
export function prepareRestore(file: BackupFile, byHost: boolean = bridgeTakesBytes()): PreparedRestore {
  const opens = opensAsBackup(file);
  opens.catch(() => undefined); // heard by the restore, if the user goes on
  const columns = tableColumnsWithTypes();
  const aside =
    byHost && sizeOf(file) <= READ_BY_HOST_MAX_BYTES
      ? planRestoreOnHost(file instanceof Blob ? file : new Blob([file as BlobPart]), columns)
      : planRestoreAside(file, columns, bridgeTakesBytes());
  const prepared: PreparedRestore = { file, plan: aside.plan, finished: aside.finished, opensAsBackup: opens, discard: aside.stop };
  aside.finished.then(
    () => (prepared.refused = false),
    () => (prepared.refused = true),
  );
  return prepared;
}

/**
 * Restores a chosen backup file, prepared with prepareRestore or not yet. A backup is always
 * written as valid UTF-8: bytes that are not mean a damaged file, refused rather than restored
 * with replacement characters in place of the family's texts.
 *
 * The host keeps a safety copy of the database before anything is replaced. When that copy
 * cannot be made, `goOnWithoutSafetyCopy` is asked (once the file is known readable); without
 * it the restore is refused. Answers false when the user chose not to go on (nothing changed).
 *
 * A file that opens as a backup and is still being prepared is waited for while the host makes
 * the copy and empties the tables inside the restore's unit: a file found bad then rolls the unit
 * back, and the earlier content stays as it was. Any other file is prepared whole first, and
 * nothing is copied for it.
 */
export async function restoreBackup(
  file: BackupFile | PreparedRestore,
  onProgress?: RestoreProgress,
  goOnWithoutSafetyCopy?: (question: string) => Promise<boolean>,
): Promise<boolean> {
  const prepared = 'plan' in file ? file : prepareRestore(file);
  let restored = false;
  try {
    restored = await restorePrepared(prepared, onProgress, goOnWithoutSafetyCopy);
    return restored;
  } finally {
    // Whatever the host still keeps of the file is of no use any more.
    if (!restored) prepared.discard();
  }
}

async function restorePrepared(
  prepared: PreparedRestore,
  onProgress?: RestoreProgress,
  goOnWithoutSafetyCopy?: (question: string) => Promise<boolean>,
): Promise<boolean> {
  prepared.plan.catch(() => undefined);
  prepared.finished.catch(() => undefined);
  // The file's own refusal comes before the copy, and before any question about it.
  const onceReady = async (copied: () => Promise<boolean>): Promise<boolean> => {
    await prepared.finished;
    const plan = await prepared.plan;
    if (!(await copied())) return false;
    await replaceAllTables(plannedWrites(plan), onProgress);
    return true;
  };
  const size = sizeOf(prepared.file);
  const ready = prepared.refused !== undefined;
  if (ready || size > PREPARED_WHILE_READING_MAX_BYTES || !(await prepared.opensAsBackup)) {
    return onceReady(() => safetyCopyBeforeReplacing(goOnWithoutSafetyCopy));
  }
  const failure = await safetyCopyFailure();
  if (failure !== null) return onceReady(() => goOnWithoutCopy(failure, goOnWithoutSafetyCopy));
  await replaceAllTables(prepared.plan.then(plannedWrites), onProgress);
  return true;
}
