// The browser edition's HTTP rules, against a real kolvanto-web: who may call the bridge,
// what the key address does, what the static lookup serves, and how the host stops.
import { request as httpRequest, type IncomingHttpHeaders } from 'node:http';
import { createServer } from 'node:net';
import { networkInterfaces } from 'node:os';
import { rmSync } from 'node:fs';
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

  /** A bridge call as the page makes it, with the key and the host's own name. */
  function call(cmd: string, args: Record<string, unknown>, headers: Record<string, string> = {}) {
    return send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: { Host: own, 'Content-Type': 'application/json', 'X-Kolvanto-Key': host.key, ...headers },
      body: JSON.stringify({ cmd, args }),
    });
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

  it('prints its address with a fresh 32-byte key as the first line', async () => {
    expect(host.address).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/\?key=[0-9a-f]{64}$/);
    const other = await startWebHost();
    try {
      expect(other.key).not.toBe(host.key);
    } finally {
      await other.stop();
      rmSync(other.configHome, { recursive: true, force: true });
    }
  });

  it.each([
    ['no key at all', () => ({ Host: own, 'X-Kolvanto-Key': '' })],
    ['a wrong key in the header', () => ({ Host: own, 'X-Kolvanto-Key': 'f'.repeat(64) })],
    ['a key one character short', () => ({ Host: own, 'X-Kolvanto-Key': host.key.slice(1) })],
    ['a wrong key in the cookie', () => ({ Host: own, Cookie: `kolvanto_key=${'0'.repeat(64)}` })],
    ['a foreign Host', () => ({ Host: `evil.example:${port}`, 'X-Kolvanto-Key': host.key })],
    ['another port in Host', () => ({ Host: `127.0.0.1:${port + 1}`, 'X-Kolvanto-Key': host.key })],
    ['a Host without port', () => ({ Host: 'localhost', 'X-Kolvanto-Key': host.key })],
    ['the right key under another cookie name', () => ({ Host: own, Cookie: `other_key=${host.key}` })],
  ])('refuses a bridge call with %s and runs nothing', async (_case, headers) => {
    const table = `intrus_${Math.random().toString(36).slice(2, 8)}`;
    const given = headers() as Record<string, string>;
    if (given['X-Kolvanto-Key'] === '') delete given['X-Kolvanto-Key'];
    const reply = await send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: { 'Content-Type': 'application/json', ...given },
      body: JSON.stringify({ cmd: 'db_execute', args: { db: DB, query: `CREATE TABLE ${table}(x)`, values: [] } }),
    });
    expect(reply.status).toBe(403);
    expect(await tableNames()).not.toContain(table);
  });

  it.each([
    ['the header key and 127.0.0.1', () => ({ Host: own, 'X-Kolvanto-Key': host.key })],
    ['the cookie and localhost', () => ({ Host: `localhost:${port}`, Cookie: `theme=x; kolvanto_key=${host.key}` })],
  ])('answers a call with %s', async (_case, headers) => {
    const reply = await send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: headers() as Record<string, string>,
      body: JSON.stringify({ cmd: 'db_select', args: { db: DB, query: 'SELECT 1 x', values: [] } }),
    });
    expect(reply.status).toBe(200);
    expect(reply.headers['content-type']).toBe('application/json');
    expect(JSON.parse(reply.body)).toEqual({ ok: [{ x: 1 }] });
  });

  it('answers a failing statement with its error text', async () => {
    const reply = await call('db_select', { db: DB, query: 'SELECT * FROM nowhere', values: [] });
    expect(reply.status).toBe(200);
    expect(JSON.parse(reply.body)).toEqual({ err: 'error returned from database: (code: 1) no such table: nowhere' });
  });

  it('trades the key in the address for a strict HttpOnly cookie and redirects to the page', async () => {
    const reply = await send(port, { path: `/?key=${host.key}`, headers: { Host: own } });
    expect(reply.status).toBe(303);
    expect(reply.headers.location).toBe('/');
    const cookie = reply.headers['set-cookie']?.[0] ?? '';
    expect(cookie.split('; ').sort()).toEqual(
      ['HttpOnly', 'Path=/', 'SameSite=Strict', `kolvanto_key=${host.key}`].sort(),
    );
  });

  it('gives no cookie for a wrong key in the address', async () => {
    const reply = await send(port, { path: `/?key=${'a'.repeat(64)}`, headers: { Host: own } });
    expect(reply.status).toBe(403);
    expect(reply.headers['set-cookie']).toBeUndefined();
  });

  it('refuses a body over 64 MiB without running it', async () => {
    const query = `CREATE TABLE intrus_gros(x)${' '.repeat(64 * 1024 * 1024)}`;
    const reply = await send(port, {
      method: 'POST',
      path: '/__bridge',
      headers: { Host: own, 'X-Kolvanto-Key': host.key },
      body: JSON.stringify({ cmd: 'db_execute', args: { db: DB, query, values: [] } }),
      statusOnly: true,
    });
    expect(reply.status).toBe(413);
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
