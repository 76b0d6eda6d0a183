// The page's only way to the data: one SQL statement per call, carried to the host's
// database service over whichever bridge the host offers.

export type Row = Record<string, any>;
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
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

/** The desktop window: a WebKit script message handler that replies with {ok}|{err}. */
function windowTransport(handler: { postMessage(message: unknown): Promise<unknown> }): Transport {
  return async (cmd, args) => {
    const reply = await handler.postMessage({ cmd, args });
    return unwrap((typeof reply === 'string' ? JSON.parse(reply) : reply) as BridgeAnswer);
  };
}

/** The browser edition: POST /__bridge on the page's own origin (or an explicit one, for tests). */
export function httpTransport(origin = '', key?: string): Transport {
  return async (cmd, args) => {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (key) headers['X-Kolvanto-Key'] = key;
    let response: Response;
    try {
      response = await fetch(`${origin}/__bridge`, {
        method: 'POST',
        headers,
        body: JSON.stringify({ cmd, args }),
        credentials: 'same-origin',
      });
    } catch (error) {
      throw `bridge unreachable: ${String(error)}`;
    }
    if (!response.ok) throw `bridge refused the call (HTTP ${response.status})`;
    return unwrap((await response.json()) as BridgeAnswer);
  };
}

function defaultTransport(): Transport {
  const handler = (globalThis as any).webkit?.messageHandlers?.kolvanto;
  return handler ? windowTransport(handler) : httpTransport();
}

let transport: Transport | undefined;
let handle: string | undefined;

/** Replaces the transport (tests talk to a kolvanto-web of their own) and forgets the handle. */
export function setTransport(next: Transport): void {
  transport = next;
  handle = undefined;
}

function send(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  transport ??= defaultTransport();
  return transport(cmd, args);
}

export async function openStore(): Promise<void> {
  if (handle) return;
  handle = String(await send('db_load', { db: CONNECTION }));
}

export async function select<T = Row>(query: string, values: unknown[] = []): Promise<T[]> {
  await openStore();
  return (await send('db_select', { db: handle, query, values })) as T[];
}

export async function execute(query: string, values: unknown[] = []): Promise<ExecuteResult> {
  await openStore();
  const [rowsAffected, lastInsertId] = (await send('db_execute', { db: handle, query, values })) as [number, number];
  return { rowsAffected, lastInsertId };
}
