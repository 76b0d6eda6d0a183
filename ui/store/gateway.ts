// The page's only way to the data: one SQL statement per call, or an ordered list of them run as
// one transaction, carried to the host's database service over whichever bridge the host offers.

import { pageKey } from './pageKey';

export type Row = Record<string, unknown>;
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface Statement {
  query: string;
  values?: unknown[];
}
export interface StatementResult {
  rows: Row[];
  rowsAffected: number;
  lastInsertId: number;
}

/**
 * A value that the host replaces with the lastInsertId of statement `index` (0-based) of the same
 * call. A plain object, so that both bridges carry it unchanged.
 */
export function insertedId(index: number): unknown {
  return { $insertedId: index };
}

/**
 * The rows of an executeEach written already as the JSON text of their list (by a worker): they
 * go into the call's text as they are, never parsed or written again by the page.
 */
export class RowsText {
  /** The text, or its UTF-8 bytes. */
  constructor(readonly json: string | Uint8Array<ArrayBuffer>) {}
}

/** A file whose bytes go into a call as they are: the host reads it (a restore's backup). */
export class DocumentBody {
  constructor(readonly file: Blob) {}
}

type Piece = string | Uint8Array<ArrayBuffer> | Blob;

/**
 * The call's JSON text in pieces, with `args.rows` spliced in when it is a RowsText, and
 * `args.document` spliced in last when it is a DocumentBody.
 */
function callText(cmd: string, args: Record<string, unknown>): Piece[] {
  const { rows, document } = args;
  // The other arguments as JSON, then the member's own bytes last, as they are.
  const lastMember = (name: string, piece: Piece): Piece[] => {
    const head = JSON.stringify({ cmd, args: { ...args, [name]: undefined } }).slice(0, -'}}'.length);
    return [head, head.endsWith('{') ? `"${name}":` : `,"${name}":`, piece, '}}'];
  };
  if (document instanceof DocumentBody) return lastMember('document', document.file);
  if (rows instanceof RowsText) return lastMember('rows', rows.json);
  return [JSON.stringify({ cmd, args })];
}

const utf8 = new TextDecoder();
const pieceText = (piece: Piece): string => {
  if (piece instanceof Blob) throw new Error('a file cannot go through this bridge');
  return typeof piece === 'string' ? piece : utf8.decode(piece);
};

/** Whether rows given as bytes reach the host without being turned into text first: over HTTP. */
export function bridgeTakesBytes(): boolean {
  return !globalThis.webkit?.messageHandlers?.kolvanto;
}

/** Sends one bridge command and resolves with its result, or rejects with the host's text. */
export type Transport = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

interface BridgeAnswer {
  ok?: unknown;
  err?: string;
}

const CONNECTION = 'sqlite:budget_familial.db';

function unwrap(answer: BridgeAnswer): unknown {
  if (answer && typeof answer.err === 'string') throw answer.err;
  return answer?.ok;
}

/** Failures travel as text; anything else the runtime throws is turned into its message. */
function asText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The desktop window: a WebKit script message handler that replies with {ok}|{err}. */
function windowTransport(handler: KolvantoMessageHandler): Transport {
  return async (cmd, args) => {
    let reply: unknown;
    try {
      // Rows given as text go as the call's whole text, which the host reads as it is.
      reply = await handler.postMessage(args.rows instanceof RowsText ? callText(cmd, args).map(pieceText).join('') : { cmd, args });
    } catch (error) {
      throw asText(error);
    }
    return unwrap((typeof reply === 'string' ? JSON.parse(reply) : reply) as BridgeAnswer);
  };
}

const LARGE_BODY = 64 * 1024;

/**
 * Calls over HTTP travel on separate connections and can reach the host in another order than
 * they were made. Reads made together may overlap; any other call waits until every earlier
 * call has been answered, and later calls wait for it, so a read never misses an earlier write
 * nor sees a later one.
 */
function inCallOrder(transport: Transport): Transport {
  const settled = (call: Promise<unknown>) =>
    call.then(
      () => undefined,
      () => undefined,
    );
  let lastWrite: Promise<unknown> = Promise.resolve();
  let writesUnanswered = 0;
  const readsInFlight = new Set<Promise<unknown>>();
  return (cmd, args) => {
    // A unit's own calls are awaited one by one by their caller, and every other call waits on
    // the host until the unit ends: held back here behind such a call, they would wait forever.
    if (args.unit !== undefined) return transport(cmd, args);
    // A cancel is for the reads still in flight: waiting for them would make it pointless. A file
    // read for a restore touches no table, and the safety copy made meanwhile must not wait for it.
    if (cmd === 'db_cancel' || cmd === 'db_stage_document' || cmd === 'db_stage_discard') return transport(cmd, args);
    if (cmd === 'db_select' || onlyReads(cmd, args)) {
      const call = lastWrite.then(() => transport(cmd, args));
      const done = settled(call);
      readsInFlight.add(done);
      void done.then(() => readsInFlight.delete(done));
      return call;
    }
    // With nothing in flight it leaves at once, from the press itself, rather than after the
    // page has drawn what the press changed (a busy button).
    const idle = writesUnanswered === 0 && readsInFlight.size === 0;
    const call = idle ? transport(cmd, args) : Promise.all([lastWrite, ...readsInFlight]).then(() => transport(cmd, args));
    writesUnanswered += 1;
    lastWrite = settled(call);
    void lastWrite.then(() => (writesUnanswered -= 1));
    return call;
  };
}

/** A batch of SELECTs alone (readTogether) writes nothing and may overlap other reads. */
function onlyReads(cmd: string, args: Record<string, unknown>): boolean {
  return cmd === 'db_batch' && allSelects(args.statements as Statement[]);
}

function allSelects(statements: Statement[]): boolean {
  return statements.every(({ query }) => /^\s*SELECT\b/i.test(query));
}

/** The host's answer to a call without the key of this run (or from another origin). */
export const KEY_REFUSED = 'bridge refused the call (HTTP 403)';

/** The browser edition: POST /__bridge on the page's own origin (or an explicit one, for tests). */
export function httpTransport(origin = '', key?: string): Transport {
  return inCallOrder(async (cmd, args) => {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (key) headers['X-Kolvanto-Key'] = key;
    // Outside a browser (tests) nothing says where the call comes from; a browser sends its
    // own Origin and ignores this one.
    if (origin) headers.Origin = origin;
    let response: Response;
    try {
      const pieces = callText(cmd, args);
      const length = pieces.reduce((sum, piece) => sum + (piece instanceof Blob ? piece.size : piece.length), 0);
      response = await fetch(`${origin}/__bridge`, {
        method: 'POST',
        headers,
        // Chromium uploads a long text far more slowly than the same bytes as a Blob (a restore's
        // inserts), while a Blob costs a small call a few milliseconds more.
        body: length > LARGE_BODY || pieces.some((piece) => typeof piece !== 'string') ? new Blob(pieces) : pieces.join(''),
        credentials: 'omit',
      });
    } catch (error) {
      throw `bridge unreachable: ${String(error)}`;
    }
    if (!response.ok) throw `bridge refused the call (HTTP ${response.status})`;
    // A long text (a backup's rows) comes as it is and goes on as a Blob, never parsed or decoded.
    if (response.headers.get('Content-Type')?.startsWith('text/plain')) {
      try {
        return await response.blob();
      } catch (error) {
        throw `bridge answered unreadable text: ${asText(error)}`;
      }
    }
    let answer: BridgeAnswer;
    try {
      answer = (await response.json()) as BridgeAnswer;
    } catch (error) {
      throw `bridge answered unreadable text: ${asText(error)}`;
    }
    return unwrap(answer);
  });
}

function defaultTransport(): Transport {
  const handler = globalThis.webkit?.messageHandlers?.kolvanto;
  return handler ? windowTransport(handler) : httpTransport('', pageKey());
}

let transport: Transport | undefined;
let handle: string | undefined;
// Calls made while the first load is under way share it rather than loading again.
let loading: Promise<void> | undefined;

/** Replaces the transport (tests talk to a kolvanto-web of their own) and forgets the handle. */
export function setTransport(next: Transport): void {
  transport = next;
  handle = undefined;
  loading = undefined;
}

// Once the store is open, a call reaches the transport within the turn of script that made it
// (the transport keeps them in the order they were made), so it never waits for a drawing.
async function send(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  transport ??= defaultTransport();
  try {
    return await transport(cmd, args);
  } catch (error) {
    throw asText(error);
  }
}

export function openStore(): Promise<void> {
  if (handle !== undefined) return Promise.resolve();
  if (!loading) {
    const attempt: Promise<void> = send('db_load', { db: CONNECTION }).then(
      (answer) => {
        if (loading === attempt) {
          handle = String(answer);
          loading = undefined;
        }
      },
      (error) => {
        // No handle is kept: the next call loads again.
        if (loading === attempt) loading = undefined;
        throw error;
      },
    );
    loading = attempt;
  }
  return loading;
}

/**
 * The host's answer to a read stopped by `cancelReads`: the read was superseded, and whoever
 * asked for it no longer needs it. Never a refusal to show.
 */
export const READ_CANCELLED = 'read cancelled: a newer read took its place';

interface GatheredRead {
  query: string;
  values: unknown[];
  settle: (read: Promise<Row[]>) => void;
}

// The reads being gathered by readTogether, while its function runs, and their cancel tag.
let gathering: GatheredRead[] | undefined;
let gatheringTag: string | undefined;

/**
 * Runs `issue` and sends the reads (select) that it makes before it returns or first awaits as
 * one transaction of SELECTs: a page load or a keystroke costs one round trip, and its reads see
 * one state of the file. Each read still answers on its own: should the transaction fail, the
 * reads are sent again one by one, so that only the failing one rejects, with its own text.
 *
 * With a `cancelTag`, those reads (and the transactions `issue` starts before it first awaits)
 * carry it, and `cancelReads(cancelTag)` stops whichever of them the host has not answered yet:
 * they reject with READ_CANCELLED.
 */
export function readTogether<T>(issue: () => T, cancelTag?: string): T {
  if (gathering) return issue();
  const reads: GatheredRead[] = (gathering = []);
  gatheringTag = cancelTag;
  try {
    return issue();
  } finally {
    gathering = undefined;
    gatheringTag = undefined;
    sendTogether(reads, cancelTag);
  }
}

/**
 * Runs the writes and then, in the same transaction and round trip, the reads (select) that
 * `read` makes before it first awaits: a save is answered with what the page shows next, as the
 * database has it once written. When the database refuses a write, nothing is written and the
 * call rejects with its text, as `transaction` does.
 */
export async function writeThenRead<T>(writes: Statement[], read: () => Promise<T>): Promise<{ written: StatementResult[]; read: T }> {
  if (gathering) throw new Error('writeThenRead inside readTogether');
  const reads: GatheredRead[] = (gathering = []);
  let value: Promise<T>;
  try {
    value = read();
  } finally {
    gathering = undefined;
  }
  let results: StatementResult[];
  try {
    results = await transaction([...writes, ...reads.map(({ query, values }) => ({ query, values }))]);
  } catch (error) {
    reads.forEach((gathered) => gathered.settle(Promise.reject(error)));
    value.catch(() => undefined);
    throw error;
  }
  reads.forEach((gathered, i) => gathered.settle(Promise.resolve(results[writes.length + i].rows)));
  return { written: results.slice(0, writes.length), read: await value };
}

function sendTogether(reads: GatheredRead[], cancelTag: string | undefined) {
  const alone = (read: GatheredRead) => read.settle(selectAlone(read.query, read.values, cancelTag));
  if (reads.length === 1) return alone(reads[0]);
  if (reads.length === 0) return;
  const together = sendBatch(
    reads.map(({ query, values }) => ({ query, values })),
    cancelTag,
  );
  together.then(
    (results) => reads.forEach((read, i) => read.settle(Promise.resolve(results[i].rows))),
    // Sent alone while the store is not open, each would load it again: a failed load's reads fail with it.
    (error: unknown) =>
      reads.forEach((read) => (error === READ_CANCELLED || handle === undefined ? read.settle(Promise.reject(error)) : alone(read))),
  );
}

async function selectAlone<T>(query: string, values: unknown[], cancelTag?: string): Promise<T[]> {
  const db = handle ?? (readingBehindLoad ? CONNECTION : undefined);
  if (db === undefined) await openStore();
  return (await send('db_select', { db: db ?? handle, query, values, cancel: cancelTag })) as T[];
}

// True while readWithLoad runs its function: reads leave at once for the store being loaded.
let readingBehindLoad = false;

/**
 * Runs `read` and sends the reads (select, and those gathered by readTogether inside it) that it
 * makes before it first awaits right behind the store's load, without waiting for its answer: the
 * host runs a page's calls in the order they were made, so they read the database that the load
 * opens, one round trip sooner. Reads only: should the load fail, nothing has been written, and
 * the call rejects with the load's text.
 */
export async function readWithLoad<T>(read: () => Promise<T>): Promise<T> {
  if (handle !== undefined) return read();
  const loaded = openStore();
  readingBehindLoad = true;
  let value: Promise<T>;
  try {
    value = read();
  } finally {
    readingBehindLoad = false;
  }
  const [load, result] = await Promise.allSettled([loaded, value]);
  if (load.status === 'rejected') throw load.reason;
  if (result.status === 'rejected') throw result.reason;
  return result.value;
}

/** Stops the reads sent with this tag that the host has not answered yet; see readTogether. */
export function cancelReads(cancelTag: string): void {
  send('db_cancel', { tag: cancelTag }).catch(() => undefined);
}

export function select<T = Row>(query: string, values: unknown[] = []): Promise<T[]> {
  if (!gathering) return selectAlone<T>(query, values);
  return new Promise<Row[]>((resolve) => gathering!.push({ query, values, settle: resolve })) as Promise<T[]>;
}

export async function execute(query: string, values: unknown[] = []): Promise<ExecuteResult> {
  if (handle === undefined) await openStore();
  const [rowsAffected, lastInsertId] = (await send('db_execute', { db: handle, query, values })) as [number, number];
  return { rowsAffected, lastInsertId };
}

/**
 * Runs the statements in order as one transaction on the host's worker thread, answered in one
 * round trip: every statement's result, or a rejection with the database's text (the same text a
 * single execute would give) and nothing written at all. SELECTs may be part of it (their rows come
 * back in `rows`).
 */
export function transaction(statements: Statement[]): Promise<StatementResult[]> {
  // The host never stops a transaction that writes, whatever its tag.
  return sendBatch(statements, gatheringTag);
}

async function sendBatch(statements: Statement[], cancelTag: string | undefined): Promise<StatementResult[]> {
  // Only reads may leave behind the load: should it fail, nothing may have been written.
  const db = handle ?? (readingBehindLoad && allSelects(statements) ? CONNECTION : undefined);
  if (db === undefined) await openStore();
  const list = statements.map(({ query, values }) => ({ query, values: values ?? [] }));
  return (await send('db_batch', { db: db ?? handle, statements: list, cancel: cancelTag })) as StatementResult[];
}

/** The calls of one exclusive unit; see `exclusive`. */
export interface UnitCalls {
  select<T = Row>(query: string, values?: unknown[]): Promise<T[]>;
  execute(query: string, values?: unknown[]): Promise<ExecuteResult>;
  /**
   * One statement, prepared once by the host, run for each list of values: all of them or none.
   * Several may be in flight at once: the host runs them in the order they were made, whatever
   * order they reach it in, and refuses every later one once one is refused.
   */
  executeEach(query: string, rows: unknown[][] | RowsText): Promise<ExecuteResult>;
  /**
   * Call `call` (from 0) of a file the host reads (see stageDocument), numbered with the
   * executeEach calls; null when the file has fewer calls. The host waits for a call it has not
   * read yet.
   */
  executeStaged(staged: string, call: number): Promise<ExecuteResult | null>;
  transaction(statements: Statement[]): Promise<StatementResult[]>;
}

export interface UnitOptions {
  /** false: a read transaction, one consistent picture of every table. Default true. */
  write?: boolean;
  /** false: foreign keys are not enforced inside the unit (on again afterwards). Default true. */
  foreignKeys?: boolean;
}

/**
 * Runs `work` as one transaction over as many calls as it needs (a restore does not fit one).
 * Only the unit's own calls run inside it; any other call, from this page or another tab, waits
 * on the host until it ends. It commits when `work` resolves and rolls back when it rejects;
 * a unit left without calls for several seconds is rolled back by the host.
 */
export async function exclusive<T>(options: UnitOptions, work: (unit: UnitCalls) => Promise<T>): Promise<T> {
  if (handle === undefined) await openStore();
  const db = handle;
  const unit = String(await send('db_unit_begin', { db, write: options.write ?? true, foreignKeys: options.foreignKeys ?? true }));
  // The host's numbering of executeEach calls: it checks their order, not the network.
  let nextSeq = 0;
  const calls: UnitCalls = {
    select: async <R = Row>(query: string, values: unknown[] = []) => (await send('db_select', { db, query, values, unit })) as R[],
    async execute(query, values = []) {
      const [rowsAffected, lastInsertId] = (await send('db_execute', { db, query, values, unit })) as [number, number];
      return { rowsAffected, lastInsertId };
    },
    async executeEach(query, rows) {
      const seq = nextSeq++;
      const [rowsAffected, lastInsertId] = (await send('db_execute', { db, query, rows, unit, seq })) as [number, number];
      return { rowsAffected, lastInsertId };
    },
    async executeStaged(staged, call) {
      const seq = nextSeq++;
      const answer = (await send('db_execute_staged', { db, staged, call, unit, seq })) as [number, number] | null;
      return answer && { rowsAffected: answer[0], lastInsertId: answer[1] };
    },
    async transaction(statements) {
      const list = statements.map(({ query, values }) => ({ query, values: values ?? [] }));
      return (await send('db_batch', { db, statements: list, unit })) as StatementResult[];
    },
  };
  let result: T;
  try {
    result = await work(calls);
  } catch (error) {
    await send('db_unit_end', { db, unit, commit: false }).catch(() => undefined);
    throw error;
  }
  await send('db_unit_end', { db, unit, commit: true });
  return result;
}

/** A column of a table and what a restore accepts in it. */
export interface StagedColumn {
  name: string;
  check: 'integer' | 'date' | null;
}

/** Why the host found a file unfit for a restore; the page words it. */
export type StageProblem =
  | { kind: 'notUtf8' | 'notJson' | 'tooDeep' | 'notBackup' | 'dataNotObject' }
  | { kind: 'repeated'; name: string }
  | { kind: 'tableNotList' | 'rowNotObject'; table: string }
  | { kind: 'unknownColumn'; table: string; column: string }
  | { kind: 'badValue'; table: string; row: number; column: string; value: unknown };

/** A file read by the host: how many rows it holds, or why it is refused. */
export type StagedFile = { total: number } | { problem: StageProblem };

/**
 * Has the host read a backup file itself (over HTTP only, see bridgeTakesBytes), under the
 * page's name `id` for it: the rows of the given tables, each column checked as it says.
 * Nothing is written: executeStaged writes its calls, and may ask for them while it is read.
 */
export async function stageDocument(id: string, file: Blob, tables: { name: string; columns: StagedColumn[] }[]): Promise<StagedFile> {
  return (await send('db_stage_document', { id, tables, document: new DocumentBody(file) })) as StagedFile;
}

/** Lets the host forget a file it read or is reading, whose calls will not be written. */
export async function discardStaged(id: string): Promise<void> {
  await send('db_stage_discard', { staged: id });
}

/** A whole copy of the database file, kept by the host in its folder "sauvegardes". */
export interface SafetyCopy {
  /** The file's name, by which the host knows it: budget_familial-2026-12-15-193512.db */
  name: string;
  /** When it was taken, Madagascar time: 2026-12-15T19:35:12 */
  takenAt: string;
  /** Bytes. */
  size: number;
}

async function sendForDatabase(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (handle === undefined) await openStore();
  return send(cmd, { db: handle, ...args });
}

/**
 * Every row of the given tables, as one text written by the host in one read transaction: each
 * table a member `"name": [rows]` as JSON.stringify(…, null, 2) writes it two levels deep, the
 * tables joined by ",\n". The browser edition hands it over as a Blob of its UTF-8 bytes.
 */
export async function tablesText(tables: readonly string[]): Promise<string | Blob> {
  return (await sendForDatabase('db_tables_text', { tables })) as string | Blob;
}

/** A copy of the database as it is now; the host keeps the ten newest. */
export async function makeSafetyCopy(): Promise<SafetyCopy> {
  return (await sendForDatabase('db_safety_copy')) as SafetyCopy;
}

/** The day's first copy; null when the household's day has one already. */
export async function makeDailySafetyCopy(): Promise<SafetyCopy | null> {
  return (await sendForDatabase('db_daily_safety_copy')) as SafetyCopy | null;
}

/** Newest first. */
export async function listSafetyCopies(): Promise<SafetyCopy[]> {
  return (await sendForDatabase('db_list_safety_copies')) as SafetyCopy[];
}

/**
 * Replaces the whole database with a copy, all at once; the host copies the current content
 * first unless told to go on without.
 */
export async function restoreSafetyCopy(name: string, withoutSafetyCopy = false): Promise<void> {
  await sendForDatabase('db_restore_safety_copy', { name, withoutSafetyCopy });
}
