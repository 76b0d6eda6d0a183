// Clients that never finish a request, or send far too much, against a real kolvanto-web on
// loopback: they must not hold up the page's calls, the stop, or the host's memory. Every loop
// here is bounded in count and time.
import { readFileSync, rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { connect, type Socket } from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import { startWebHost, type WebHost } from '../support/webHost';

const DB = 'sqlite:budget_familial.db';
const MiB = 1024 * 1024;

/** The process's peak resident memory so far (VmHWM), in MiB. */
function peakMemory(pid: number): number {
  const found = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(found?.[1] ?? 0) / 1024;
}

const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** A call as the page makes it; resolves with its status and the milliseconds it took. */
function pageCall(host: WebHost, body: string | Buffer): Promise<{ status: number; body: string; ms: number }> {
  const started = performance.now();
  const { hostname: name, port } = new URL(host.origin);
  return new Promise((resolve, reject) => {
    const call = httpRequest(
      {
        host: '127.0.0.1',
        port: Number(port),
        method: 'POST',
        path: '/__bridge',
        agent: false,
        headers: {
          Host: `${name}:${port}`,
          Origin: host.origin,
          'Content-Type': 'application/json',
          'Content-Length': Buffer.byteLength(body),
          'X-Kolvanto-Key': host.key,
        },
      },
      (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => (text += chunk));
        response.on('end', () => resolve({ status: response.statusCode ?? 0, body: text, ms: performance.now() - started }));
      },
    );
    call.on('error', reject);
    call.end(body);
  });
}

interface SlowClient {
  socket: Socket;
  /** Milliseconds from the first byte until the host closed the connection. */
  closedAfter: Promise<number>;
  stop(): void;
}

/** Sends the start of a request one byte every `everyMs`, at most `bytes` bytes. */
function slowClient(port: number, everyMs = 250, bytes = 60): SlowClient {
  const text = 'POST /__bridge HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ' + 'x'.repeat(bytes);
  const socket = connect(port, '127.0.0.1');
  socket.on('error', () => {});
  const started = performance.now();
  let sent = 0;
  const timer = setInterval(() => {
    if (sent >= bytes || socket.destroyed) return clearInterval(timer);
    socket.write(text[sent++]);
  }, everyMs);
  const closedAfter = new Promise<number>((done) => socket.once('close', () => done(performance.now() - started)));
  return {
    socket,
    closedAfter,
    stop() {
      clearInterval(timer);
      socket.destroy();
    },
  };
}

/** Sends headers announcing `size` bytes without the key, then as much of the body as the host takes. */
function oversizedClient(port: number, size: number, chunk: Buffer): Promise<void> {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1', () => {
      socket.write(`POST /__bridge HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: text/plain\r\nContent-Length: ${size}\r\n\r\n`);
      let left = size;
      const pump = () => {
        while (left > 0 && !socket.destroyed) {
          const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
          left -= piece.length;
          if (!socket.write(piece)) return void socket.once('drain', pump);
        }
        socket.end();
      };
      pump();
    });
    socket.on('error', () => {});
    socket.setTimeout(20000, () => socket.destroy());
    socket.once('close', () => done());
    socket.resume();
  });
}

describe('kolvanto-web against clients that never finish or send too much', () => {
  let host: WebHost | undefined;
  const clients: SlowClient[] = [];

  afterEach(async () => {
    for (const client of clients.splice(0)) client.stop();
    await host?.stop();
    if (host) rmSync(host.configHome, { recursive: true, force: true });
    host = undefined;
  });

  async function started(): Promise<{ host: WebHost; port: number }> {
    host = await startWebHost();
    const loaded = await pageCall(host, JSON.stringify({ cmd: 'db_load', args: { db: DB } }));
    expect(JSON.parse(loaded.body)).toEqual({ ok: DB });
    return { host, port: Number(new URL(host.origin).port) };
  }

  it('answers the page while eight clients send their headers a byte at a time, and drops them', async () => {
    const { host, port } = await started();
    for (let i = 0; i < 8; i++) clients.push(slowClient(port));
    await wait(500);
    const answer = await pageCall(host, JSON.stringify({ cmd: 'db_select', args: { db: DB, query: 'SELECT 1 x', values: [] } }));
    console.log(`page call beside eight slow clients: ${answer.ms.toFixed(0)} ms`);
    expect(JSON.parse(answer.body)).toEqual({ ok: [{ x: 1 }] });
    expect(answer.ms).toBeLessThan(2000);
    // Each is cut off once its headers are late, long before it would have finished.
    const closed = await Promise.all(clients.map((client) => Promise.race([client.closedAfter, wait(8000).then(() => Infinity)])));
    console.log(`slow clients dropped after ${Math.max(...closed).toFixed(0)} ms at most`);
    expect(Math.max(...closed)).toBeLessThan(5000);
  });

  it('answers a client that connects and writes its first request a moment later', async () => {
    const { host, port } = await started();
    const body = JSON.stringify({ cmd: 'db_select', args: { db: DB, query: 'SELECT 1 x', values: [] } });
    const socket = connect(port, '127.0.0.1');
    let answer = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('error', () => {});
    const closed = new Promise((done) => socket.once('close', done));
    // A busy client (a browser's connection opened ahead, a program under load) writes late.
    await wait(1500);
    socket.write(
      `POST /__bridge HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: ${host.origin}\r\nContent-Type: application/json\r\n` +
        `X-Kolvanto-Key: ${host.key}\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
    );
    await Promise.race([closed, wait(10000)]);
    socket.destroy();
    expect(answer).toMatch(/^HTTP\/1\.1 200/);
    expect(answer).toContain('{"ok":[{"x":1}]}');
  });

  it('stops within a second on SIGTERM while slow clients hold connections', async () => {
    const { host, port } = await started();
    for (let i = 0; i < 8; i++) clients.push(slowClient(port));
    await wait(500);
    const ended = new Promise<number>((done) => host.process.once('exit', () => done(performance.now())));
    const signalled = performance.now();
    host.process.kill('SIGTERM');
    const ms = (await Promise.race([ended, wait(10000).then(() => Infinity)])) - signalled;
    console.log(`stop beside eight slow clients: ${ms.toFixed(0)} ms`);
    expect(ms).toBeLessThan(1000);
  });

  it('keeps its memory while sixteen clients send 63 MiB bodies without the key', async () => {
    const { host, port } = await started();
    const before = peakMemory(host.process.pid!);
    const chunk = Buffer.alloc(MiB, 0x20);
    await Promise.all(Array.from({ length: 16 }, () => oversizedClient(port, 63 * MiB, chunk)));
    const after = peakMemory(host.process.pid!);
    console.log(`peak memory around sixteen 63 MiB bodies without the key: ${before.toFixed(0)} → ${after.toFixed(0)} MiB`);
    expect(after - before).toBeLessThan(16);
    const answer = await pageCall(host, JSON.stringify({ cmd: 'db_select', args: { db: DB, query: 'SELECT 2 x', values: [] } }));
    expect(JSON.parse(answer.body)).toEqual({ ok: [{ x: 2 }] });
  });

  it('cuts off a client whose headers never end, at a bounded size', async () => {
    const { host, port } = await started();
    const before = peakMemory(host.process.pid!);
    const line = Buffer.from(`X-Filler: ${'a'.repeat(1000)}\r\n`);
    let sent = 0;
    await new Promise<void>((done) => {
      const socket = connect(port, '127.0.0.1', () => {
        socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`);
        const pump = () => {
          // At most 64 MiB, far beyond what the host reads of a request's head.
          while (!socket.destroyed && sent < 64 * MiB) {
            sent += line.length;
            if (!socket.write(line)) return void socket.once('drain', pump);
          }
        };
        pump();
      });
      socket.on('error', () => {});
      socket.setTimeout(10000, () => socket.destroy());
      socket.once('close', () => done());
      socket.resume();
    });
    const after = peakMemory(host.process.pid!);
    console.log(
      `headers sent before the host closed: ${(sent / MiB).toFixed(1)} MiB; peak memory ${before.toFixed(0)} → ${after.toFixed(0)} MiB`,
    );
    expect(sent).toBeLessThan(64 * MiB);
    expect(after - before).toBeLessThan(8);
  });

  it('decodes a 60 MiB call with the key within bounded memory', async () => {
    const { host } = await started();
    const before = peakMemory(host.process.pid!);
    // Thirty million tiny values: decoded as they came, each would take a node many times its text.
    const values = '0,'.repeat(30 * MiB - 1) + '0';
    const body = `{"cmd":"db_select","args":{"db":"${DB}","query":"SELECT 1 x","values":[${values}]}}`;
    const answer = await pageCall(host, body);
    const after = peakMemory(host.process.pid!);
    console.log(`peak memory around a 60 MiB call of small values: ${before.toFixed(0)} → ${after.toFixed(0)} MiB`);
    expect(JSON.parse(answer.body).err).toMatch(/^invalid bridge call: more than \d+ values$/);
    expect(after - before).toBeLessThan(200);
  });
});
