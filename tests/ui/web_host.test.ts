// The browser edition's HTTP rules, against a real kolvanto-web: who may call the bridge,
// what the key address does, what the static lookup serves, and how the host stops.
import { request as httpRequest, type IncomingHttpHeaders } from 'node:http';
import { createServer } from 'node:net';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startWebHost, type WebHost } from '../support/webHost';

interface Reply {
  status: number;
  headers: IncomingHttpHeaders;
  body: string;
}

/** A raw HTTP request to the host's port, with full control over Host and other headers. */
function send(
  port: number,
  options: {
    method?: string;
    path?: string;
    headers?: Record<string, string>;
    body?: string;
    address?: string;
    /** Resolve on the status line, without waiting for a body the server may never send. */
    statusOnly?: boolean;
  },
): Promise<Reply> {
  return new Promise((resolve, reject) => {
    const call = httpRequest(
      {
        host: options.address ?? '127.0.0.1',
        port,
        method: options.method ?? 'GET',
        path: options.path ?? '/',
        headers: options.headers,
        agent: false,
      },
      (response) => {
        if (options.statusOnly) {
          resolve({ status: response.statusCode ?? 0, headers: response.headers, body: '' });
          response.destroy();
          return;
        }
        let body = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => (body += chunk));
        response.on('end', () => resolve({ status: response.statusCode ?? 0, headers: response.headers, body }));
      },
    );
    call.on('error', reject);
    call.end(options.body);
  });
}

const DB = 'sqlite:budget_familial.db';

describe('kolvanto-web', () => {
  let host: WebHost;
  let port: number;
  let own: string;

  /** A bridge call as the page makes it: the key, the host's own name and origin, JSON. */
  function call(cmd: string, args: Record<string, unknown>, headers: Record<string, string> = {}) {
    return send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: { ...pageHeaders(), ...headers },
      body: JSON.stringify({ cmd, args }),
    });
  }

  function pageHeaders(): Record<string, string> {
    return {
      Host: own,
      Origin: `http://${own}`,
      'Sec-Fetch-Site': 'same-origin',
      'Content-Type': 'application/json',
      'X-Kolvanto-Key': host.key,
    };
  }

  async function tableNames(): Promise<string[]> {
    const reply = await call('db_select', {
      db: DB,
      query: "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'intrus%'",
      values: [],
    });
    return JSON.parse(reply.body).ok.map((row: { name: string }) => row.name);
  }

  beforeAll(async () => {
    host = await startWebHost();
    port = Number(new URL(host.origin).port);
    own = `127.0.0.1:${port}`;
    expect(JSON.parse((await call('db_load', { db: DB })).body)).toEqual({ ok: DB });
  });

  afterAll(async () => {
    await host.stop();
    rmSync(host.configHome, { recursive: true, force: true });
  });

  it('prints its address with a fresh 32-byte key in the fragment as the first line', async () => {
    expect(host.address).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/#key=[0-9a-f]{64}$/);
    const other = await startWebHost();
    try {
      expect(other.key).not.toBe(host.key);
    } finally {
      await other.stop();
      rmSync(other.configHome, { recursive: true, force: true });
    }
  });

  // Each case changes the page's own headers; undefined removes one.
  it.each<[string, () => Record<string, string | undefined>]>([
    ['no key at all', () => ({ 'X-Kolvanto-Key': undefined })],
    ['a wrong key in the header', () => ({ 'X-Kolvanto-Key': 'f'.repeat(64) })],
    ['a key one character short', () => ({ 'X-Kolvanto-Key': host.key.slice(1) })],
    ['the right key in a cookie only', () => ({ 'X-Kolvanto-Key': undefined, Cookie: `kolvanto_key=${host.key}` })],
    ['a foreign Host', () => ({ Host: `evil.example:${port}`, Origin: `http://evil.example:${port}` })],
    ['another port in Host', () => ({ Host: `127.0.0.1:${port + 1}` })],
    ['a Host without port', () => ({ Host: 'localhost', Origin: 'http://localhost' })],
    ['no Origin', () => ({ Origin: undefined })],
    ['the Origin of another port of 127.0.0.1', () => ({ Origin: `http://127.0.0.1:${port + 1}` })],
    ['the Origin of localhost on 127.0.0.1', () => ({ Origin: `http://localhost:${port}` })],
    ['an opaque Origin', () => ({ Origin: 'null' })],
    ['a same-site fetch', () => ({ 'Sec-Fetch-Site': 'same-site' })],
    ['a cross-site fetch', () => ({ 'Sec-Fetch-Site': 'cross-site' })],
    ['a plain-text body', () => ({ 'Content-Type': 'text/plain;charset=UTF-8' })],
    ['a form body', () => ({ 'Content-Type': 'application/x-www-form-urlencoded' })],
    ['no Content-Type', () => ({ 'Content-Type': undefined })],
  ])('refuses a bridge call with %s and runs nothing', async (_case, change) => {
    const table = `intrus_${Math.random().toString(36).slice(2, 8)}`;
    const headers: Record<string, string | undefined> = { ...pageHeaders(), ...change() };
    for (const name of Object.keys(headers)) if (headers[name] === undefined) delete headers[name];
    const reply = await send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: headers as Record<string, string>,
      body: JSON.stringify({ cmd: 'db_execute', args: { db: DB, query: `CREATE TABLE ${table}(x)`, values: [] } }),
    });
    expect(reply.status).toBe(403);
    expect(await tableNames()).not.toContain(table);
  });

  it.each<[string, () => Record<string, string | undefined>]>([
    ['the page’s headers on 127.0.0.1', () => ({})],
    ['localhost and its own origin', () => ({ Host: `localhost:${port}`, Origin: `http://localhost:${port}` })],
    ['no Sec-Fetch-Site (an older browser)', () => ({ 'Sec-Fetch-Site': undefined })],
    ['JSON with its character set', () => ({ 'Content-Type': 'application/json; charset=utf-8' })],
  ])('answers a call with %s', async (_case, change) => {
    const headers: Record<string, string | undefined> = { ...pageHeaders(), ...change() };
    for (const name of Object.keys(headers)) if (headers[name] === undefined) delete headers[name];
    const reply = await send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: headers as Record<string, string>,
      body: JSON.stringify({ cmd: 'db_select', args: { db: DB, query: 'SELECT 1 x', values: [] } }),
    });
    expect(reply.status).toBe(200);
    expect(reply.headers['content-type']).toBe('application/json');
    expect(JSON.parse(reply.body)).toEqual({ ok: [{ x: 1 }] });
  });

  it.each([
    ['ATTACH', (dir: string) => `ATTACH DATABASE '${dir}/copie.db' AS copie`],
    ['VACUUM INTO', (dir: string) => `VACUUM main INTO '${dir}/copie.db'`],
  ])('refuses %s through the bridge and writes no file', async (_case, statement) => {
    const dir = mkdtempSync(join(tmpdir(), 'kolvanto-outside-'));
    try {
      const reply = await call('db_execute', { db: DB, query: statement(dir), values: [] });
      expect(JSON.parse(reply.body).err).toMatch(/^error returned from database: \(code: 23\) not authorized: /);
      expect(readdirSync(dir)).toEqual([]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('answers a failing statement with its error text', async () => {
    const reply = await call('db_select', { db: DB, query: 'SELECT * FROM nowhere', values: [] });
    expect(reply.status).toBe(200);
    expect(JSON.parse(reply.body)).toEqual({ err: 'error returned from database: (code: 1) no such table: nowhere' });
  });

  it('sets no cookie and serves the plain page for an address with a key in its query', async () => {
    const reply = await send(port, { path: `/?key=${host.key}`, headers: { Host: own } });
    expect(reply.status).toBe(200);
    expect(reply.headers['set-cookie']).toBeUndefined();
    expect(reply.body).not.toContain(host.key);
  });

  it.each([
    ['the page', () => send(port, { path: '/' })],
    ['a refused call', () => send(port, { method: 'POST', path: '/__bridge', headers: { Host: own }, body: '{}' })],
  ])('sends its content policy with %s', async (_case, get) => {
    const reply = await get();
    expect(reply.headers['content-security-policy']).toBe(
      "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'",
    );
    expect(reply.headers['x-content-type-options']).toBe('nosniff');
  });

  it('tells a kept-alive client how long its connection stays open', async () => {
    // Node's fetch reuses a connection for as long as this says; one closed sooner fails a call.
    const reply = await call('db_select', { db: DB, query: 'SELECT 1 x', values: [] }, { Connection: 'keep-alive' });
    expect(reply.headers['keep-alive']).toBe('timeout=1, max=100');
  });

  it('refuses a body sent with anything but a bridge call, unread', async () => {
    const reply = await send(port, { path: '/', headers: { Host: own, 'Content-Length': '5' }, body: 'abcde' });
    expect(reply.status).toBe(413);
  });

  it('refuses a body over 64 MiB without running it', async () => {
    const query = `CREATE TABLE intrus_gros(x)${' '.repeat(64 * 1024 * 1024)}`;
    // Refused on its length alone: the host answers and closes without reading the body, so
    // the sender may see the connection reset before it has written everything.
    const reply = await send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: pageHeaders(),
      body: JSON.stringify({ cmd: 'db_execute', args: { db: DB, query, values: [] } }),
      statusOnly: true,
    }).catch((error: NodeJS.ErrnoException) => ({ status: error.code }));
    expect([413, 'ECONNRESET', 'EPIPE']).toContain(reply.status);
    expect(await tableNames()).not.toContain('intrus_gros');
  });

  describe('static files, without the key', () => {
    let page: string;
    beforeAll(async () => {
      page = (await send(port, { path: '/' })).body;
    });

    it.each(['/', '/index.html', '/budgets', '/budgets/', '/nothing/here'])('serves the page for %s', async (path) => {
      const reply = await send(port, { path });
      expect(reply.status).toBe(200);
      expect(reply.headers['content-type']).toBe('text/html');
      expect(reply.body).toBe(page);
      expect(reply.body).toContain('<title>Kolvanto</title>');
    });

    it.each([
      ['script', /<script[^>]+src="(\/assets\/[^"]+\.js)"/, 'text/javascript'],
      ['stylesheet', /<link[^>]+href="(\/assets\/[^"]+\.css)"/, 'text/css'],
      ['icon', /href="(\/icon\.svg)"/, 'image/svg+xml'],
    ])('serves the page’s %s with its MIME type', async (_kind, reference, mime) => {
      const path = reference.exec(page)?.[1];
      expect(path).toBeDefined();
      const reply = await send(port, { path: path! });
      expect(reply.status).toBe(200);
      expect(reply.headers['content-type']).toBe(mime);
      expect(reply.body.length).toBeGreaterThan(100);
    });

    it.each([
      ['/ic%6Fn.svg', 'image/svg+xml'],
      ['/icon%252Esvg', 'text/html'], // "%25" decodes to "%" and no further
    ])('decodes percent escapes in %s once', async (path, mime) => {
      const reply = await send(port, { path });
      expect(reply.headers['content-type']).toBe(mime);
    });
  });

  it('listens on 127.0.0.1 only', async () => {
    const external = Object.values(networkInterfaces())
      .flat()
      .find((net) => net && net.family === 'IPv4' && !net.internal);
    if (!external) return; // a machine with loopback only has nothing else to refuse
    await expect(send(port, { address: external.address, path: '/' })).rejects.toThrow(/ECONNREFUSED/);
  });
});

describe('kolvanto-web start and stop', () => {
  async function freePort(): Promise<number> {
    const server = createServer();
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    const { port } = server.address() as { port: number };
    await new Promise((done) => server.close(done));
    return port;
  }

  it('takes the port given with --port', async () => {
    const port = await freePort();
    const host = await startWebHost({ args: ['--port', String(port)] });
    try {
      expect(host.origin).toBe(`http://127.0.0.1:${port}`);
    } finally {
      await host.stop();
      rmSync(host.configHome, { recursive: true, force: true });
    }
  });

  it.each(['SIGTERM', 'SIGINT'] as const)('ends with status 0 on %s', async (signal) => {
    const host = await startWebHost();
    const ended = new Promise<number | null>((done) => host.process.once('exit', (code) => done(code)));
    host.process.kill(signal);
    expect(await ended).toBe(0);
    rmSync(host.configHome, { recursive: true, force: true });
  });
});
