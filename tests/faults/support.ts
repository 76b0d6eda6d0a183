// Shared pieces of the fault tests: a replayable random source, hosts that can be killed and
// started again on the same folder, a recording bridge, and checks of the database file made
// with the sqlite3 command-line shell while no host has it open.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { httpTransport, type Transport } from '../../ui/store/gateway';
import { BACKUP_TABLES } from '../../ui/summaries/backup';
import { startWebHost, type WebHost } from '../support/webHost';

export { seededRandom, type Random } from '../support/random';

export const CONNECTION = 'sqlite:budget_familial.db';
const APP_ID = 'mg.kolvanto.Kolvanto';

/** The seed comes from FAULT_SEED when given, so a failing run can be replayed. */
export function faultSeed(fallback: number): number {
  const given = Number(process.env.FAULT_SEED);
  return Number.isInteger(given) && given > 0 ? given : fallback;
}

export function newConfigHome(tag: string): string {
  return mkdtempSync(join(tmpdir(), `kolvanto-faults-${tag}-`));
}

export function databaseFile(configHome: string): string {
  return join(configHome, APP_ID, 'budget_familial.db');
}

export function sameFolderHost(configHome: string): Promise<WebHost> {
  return startWebHost({ configHome });
}

/** SIGKILL: no handler runs, nothing is flushed or closed by the host. */
export async function killHost(host: WebHost): Promise<void> {
  const child = host.process;
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once('exit', done));
  child.kill('SIGKILL');
  await ended;
}

/** The bridge of one host, as a page of that host would use it. */
export function bridgeOf(host: WebHost): Transport {
  return httpTransport(host.origin, host.key);
}

/** Runs SQL through the sqlite3 shell and answers the rows of its last statement. */
export function sqliteRows(file: string, sql: string): Record<string, unknown>[] {
  const out = execFileSync('sqlite3', ['-json', file, sql], { encoding: 'utf8', maxBuffer: 512 * 1024 * 1024 });
  return out.trim() ? JSON.parse(out) : [];
}

/**
 * Copies the file as a crash left it (the database and its write-ahead log) so the shell's
 * look does not recover or checkpoint it in place: the host does that itself when it restarts.
 */
export function crashImage(file: string, tag: string): string {
  const folder = mkdtempSync(join(tmpdir(), `kolvanto-image-${tag}-`));
  const copy = join(folder, 'budget_familial.db');
  copyFileSync(file, copy);
  if (existsSync(`${file}-wal`)) copyFileSync(`${file}-wal`, `${copy}-wal`);
  return copy;
}

/** integrity_check and foreign_key_check of a file; an empty list means sound. */
export function fileProblems(file: string): string[] {
  const problems: string[] = [];
  const integrity = sqliteRows(file, 'PRAGMA integrity_check').map((row) => String(row.integrity_check));
  if (integrity.join() !== 'ok') problems.push(`integrity_check: ${integrity.join('; ')}`);
  const broken = sqliteRows(file, 'PRAGMA foreign_key_check');
  for (const row of broken.slice(0, 5)) problems.push(`foreign_key_check: ${JSON.stringify(row)}`);
  return problems;
}

/** Row count and a hash of every row in id order, per table of the backup. */
export type Snapshot = Record<string, { rows: number; hash: string }>;

export function snapshot(file: string): Snapshot {
  // One run of the shell: its sha3_query hashes every value with its storage class.
  const sql = BACKUP_TABLES.map(
    (table) => `SELECT '${table}' tbl,(SELECT COUNT(*) FROM ${table}) n,hex(sha3_query('SELECT * FROM ${table} ORDER BY rowid')) h`,
  ).join(' UNION ALL ');
  const result: Snapshot = {};
  for (const row of sqliteRows(file, sql)) result[String(row.tbl)] = { rows: Number(row.n), hash: String(row.h) };
  return result;
}

/** Which of the given snapshots the file matches table by table, or a description of the mix. */
export function matchSnapshot(actual: Snapshot, candidates: Record<string, Snapshot>): string {
  for (const [name, candidate] of Object.entries(candidates)) {
    if (BACKUP_TABLES.every((table) => actual[table].hash === candidate[table].hash)) return name;
  }
  const parts = BACKUP_TABLES.map((table) => {
    const like = Object.entries(candidates)
      .filter(([, candidate]) => candidate[table].hash === actual[table].hash)
      .map(([name]) => name);
    return `${table}: ${actual[table].rows} rows (${like.length ? like.join('/') : 'neither'})`;
  });
  return `mix: ${parts.join(', ')}`;
}

// --- Acknowledged writes ---

interface ExpectedRow {
  table: string;
  id: number;
  values: Record<string, unknown>;
}

/** One "?" or a literal of a VALUES list; the page's INSERTs hold no commas inside literals. */
function valuesOf(list: string, params: unknown[]): unknown[] {
  let next = 0;
  return list.split(',').map((item) => {
    const token = item.trim();
    if (token === '?') return params[next++];
    if (/^'.*'$/.test(token)) return token.slice(1, -1);
    if (/^-?\d+$/.test(token)) return Number(token);
    if (/^null$/i.test(token)) return null;
    throw new Error(`unexpected token in VALUES: ${token}`);
  });
}

const INSERT = /^INSERT INTO (\w+)\s*\(([^)]*)\)\s*VALUES\s*\((.*)\)$/is;
const DELETE_BY_ID = /^DELETE FROM (\w+) WHERE id=\?$/i;
/** DELETE FROM t WHERE column=? (the lines or the deposit of an expense being changed). */
const DELETE_BY_COLUMN = /^DELETE FROM (\w+) WHERE (\w+)=\?$/i;
/** DELETE FROM t WHERE id=(SELECT column FROM u WHERE id=?) (a movement's paired entry). */
const DELETE_THROUGH = /^DELETE FROM (\w+) WHERE id=\(SELECT (\w+) FROM (\w+) WHERE id=\?\)$/i;
const UPDATE_BY_ID = /^UPDATE (\w+) SET (.*) WHERE id=\?/is;

/** Rows that go with a deleted row (the schema's ON DELETE CASCADE). */
const CASCADES: Record<string, [string, string][]> = {
  actual_expenses: [
    ['expense_details', 'expense_id'],
    ['bank_transactions', 'linked_expense_id'],
  ],
  income_sources: [['bank_transactions', 'linked_income_id']],
  budget_items: [['budget_details', 'budget_id']],
  banks: [['bank_accounts', 'bank_id']],
};

interface SentStatement {
  query: string;
  values: unknown[];
}

/** A value that stands for the id inserted by an earlier statement of the same transaction. */
function placeholderIndex(value: unknown): number | undefined {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const index = (value as Record<string, unknown>).$insertedId;
  return typeof index === 'number' ? index : undefined;
}

/**
 * Every write whose answer reached the client: the rows its INSERTs made (with the values they
 * bound) and the ids its DELETEs removed. A write only sent (its answer lost with the host) may
 * or may not have happened, so the rows it deletes or changes are no longer required either way.
 */
export class AcknowledgedWrites {
  private rows = new Map<string, ExpectedRow>();
  private deleted = new Map<string, { table: string; id: number }>();
  /** Writes sent and not yet answered: the host runs them after every write sent before them. */
  private pending = new Set<SentStatement[]>();
  acknowledged = 0;

  /** Wraps a transport so that every acknowledged write is recorded. */
  recording(transport: Transport): Transport {
    return async (cmd, args) => {
      if (cmd !== 'db_execute' && cmd !== 'db_batch') return transport(cmd, args);
      const statements: SentStatement[] =
        cmd === 'db_batch'
          ? (args.statements as SentStatement[])
          : [{ query: typeof args.query === 'string' ? args.query : '', values: Array.isArray(args.values) ? args.values : [] }];
      for (const statement of statements) this.forgetWhatMayChange(statement);
      this.pending.add(statements);
      let answer: unknown;
      try {
        answer = await transport(cmd, args);
      } finally {
        this.pending.delete(statements);
      }
      const ids: number[] =
        cmd === 'db_batch'
          ? (answer as { lastInsertId: number }[]).map((result) => result.lastInsertId)
          : [(answer as [number, number])[1]];
      statements.forEach((statement, index) => this.acknowledge(statement, ids[index], ids));
      // A later write already on its way (another writer deleting this expense) may remove what
      // this one just made: its rows are no longer required either way.
      for (const later of this.pending) for (const statement of later) this.forgetWhatMayChange(statement);
      return answer;
    };
  }

  private forgetWhatMayChange({ query, values }: SentStatement): void {
    let match: RegExpExecArray | null;
    if ((match = DELETE_BY_ID.exec(query))) {
      this.forget(match[1], Number(values[0]));
    } else if ((match = DELETE_THROUGH.exec(query))) {
      // The row gone through stays known: the next statements of the same deletion go through it
      // too, and the one that removes it says so itself.
      const through = this.rows.get(`${match[3]}#${values[0]}`);
      const id = through?.values[match[2]];
      if (typeof id === 'number') this.forget(match[1], id);
    } else if ((match = DELETE_BY_COLUMN.exec(query))) {
      const [, table, column] = match;
      for (const row of [...this.rows.values()]) if (row.table === table && row.values[column] === values[0]) this.forget(table, row.id);
    } else if ((match = UPDATE_BY_ID.exec(query))) {
      const before = (match[2].match(/\?/g) ?? []).length;
      this.forget(match[1], Number(values[before]));
    }
  }

  private forget(table: string, id: number): void {
    this.rows.delete(`${table}#${id}`);
    for (const [child, column] of CASCADES[table] ?? []) {
      for (const row of [...this.rows.values()]) if (row.table === child && row.values[column] === id) this.forget(child, row.id);
    }
  }

  private acknowledge({ query, values }: SentStatement, lastInsertId: number, ids: number[]): void {
    const params = values.map((value) => {
      const index = placeholderIndex(value);
      return index === undefined ? value : ids[index];
    });
    const insert = INSERT.exec(query);
    const deletion = DELETE_BY_ID.exec(query);
    if (insert) {
      const columns = insert[2].split(',').map((column) => column.trim());
      const bound = valuesOf(insert[3], params);
      const row: ExpectedRow = { table: insert[1], id: lastInsertId, values: {} };
      columns.forEach((column, index) => (row.values[column] = bound[index]));
      this.rows.set(`${row.table}#${row.id}`, row);
      this.acknowledged += 1;
    } else if (deletion) {
      this.deleted.set(`${deletion[1]}#${params[0]}`, { table: deletion[1], id: Number(params[0]) });
      this.acknowledged += 1;
    }
  }

  /** Missing or changed acknowledged rows, and acknowledged deletions that came back. */
  lostIn(file: string): string[] {
    const tables = new Set([...this.rows.values()].map((row) => row.table));
    for (const gone of this.deleted.values()) tables.add(gone.table);
    const lost: string[] = [];
    for (const table of tables) {
      const stored = new Map<number, Record<string, unknown>>();
      for (const row of sqliteRows(file, `SELECT * FROM ${table}`)) stored.set(Number(row.id), row);
      for (const expected of this.rows.values()) {
        if (expected.table !== table) continue;
        const row = stored.get(expected.id);
        if (!row) {
          lost.push(`${table} ${expected.id} is missing`);
          continue;
        }
        for (const [column, value] of Object.entries(expected.values)) {
          if (row[column] !== value)
            lost.push(`${table} ${expected.id}.${column} is ${JSON.stringify(row[column])}, not ${JSON.stringify(value)}`);
        }
      }
      for (const gone of this.deleted.values()) {
        if (gone.table === table && stored.has(gone.id)) lost.push(`${table} ${gone.id} came back after its deletion`);
      }
    }
    return lost;
  }

  /** Ids of acknowledged rows of a table that still stand, optionally only those with the given values. */
  idsOf(table: string, having: Record<string, unknown> = {}): number[] {
    return [...this.rows.values()]
      .filter((row) => row.table === table && Object.entries(having).every(([column, value]) => row.values[column] === value))
      .map((row) => row.id);
  }
}
