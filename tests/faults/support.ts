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

/**
 * Every write whose answer reached the client: the rows its INSERTs made (with the values they
 * bound) and the ids its DELETEs removed. A DELETE only sent (its answer lost with the host)
 * may or may not have happened, so its row is no longer required either way.
 */
export class AcknowledgedWrites {
  private rows = new Map<string, ExpectedRow>();
  private deleted = new Map<string, { table: string; id: number }>();
  acknowledged = 0;

  /** Wraps a transport so that every acknowledged write is recorded. */
  recording(transport: Transport): Transport {
    return async (cmd, args) => {
      const query = typeof args.query === 'string' ? args.query : '';
      const params = Array.isArray(args.values) ? args.values : [];
      const deletion = cmd === 'db_execute' ? DELETE_BY_ID.exec(query) : null;
      if (deletion) this.rows.delete(`${deletion[1]}#${params[0]}`);
      const answer = await transport(cmd, args);
      if (cmd !== 'db_execute') return answer;
      const [, lastInsertId] = answer as [number, number];
      const insert = INSERT.exec(query);
      if (insert) {
        const columns = insert[2].split(',').map((column) => column.trim());
        const values = valuesOf(insert[3], params);
        const row: ExpectedRow = { table: insert[1], id: lastInsertId, values: {} };
        columns.forEach((column, index) => (row.values[column] = values[index]));
        this.rows.set(`${row.table}#${row.id}`, row);
        this.acknowledged += 1;
      } else if (deletion) {
        this.deleted.set(`${deletion[1]}#${params[0]}`, { table: deletion[1], id: Number(params[0]) });
        this.acknowledged += 1;
      }
      return answer;
    };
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
          if (row[column] !== value) lost.push(`${table} ${expected.id}.${column} is ${JSON.stringify(row[column])}, not ${JSON.stringify(value)}`);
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
