#!/usr/bin/env node
// Debian's Chromium for the benchmarks, with the driver's "Network.enable" answered here and
// never passed on. A page watched by DevTools' network domain pays for it on every request
// (about twice the time of a store call on this machine), which a user's browser never does.
// The driver talks to the browser over the DevTools pipe (fd 3 in, fd 4 out, messages ended by
// a NUL byte); this program sits on that pipe and otherwise relays every message unchanged.
import { spawn } from 'node:child_process';
import { createReadStream, createWriteStream } from 'node:fs';

const browser = spawn(process.env.KOLVANTO_REAL_CHROMIUM ?? '/usr/bin/chromium', process.argv.slice(2), {
  stdio: ['inherit', 'inherit', 'inherit', 'pipe', 'pipe'],
});
const toDriver = createWriteStream(null, { fd: 4 });
const toBrowser = browser.stdio[3];

/** Calls `deliver` with each whole NUL-ended message of the stream. */
function messages(stream, deliver) {
  let pending = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\0')) >= 0) {
      deliver(pending.slice(0, end));
      pending = pending.slice(end + 1);
    }
  });
}

messages(createReadStream(null, { fd: 3 }), (text) => {
  const message = JSON.parse(text);
  if (message.method === 'Network.enable') {
    const reply = { id: message.id, result: {} };
    if (message.sessionId) reply.sessionId = message.sessionId;
    toDriver.write(`${JSON.stringify(reply)}\0`);
  } else {
    toBrowser.write(`${text}\0`);
  }
});
messages(browser.stdio[4], (text) => toDriver.write(`${text}\0`));

browser.on('exit', (code, signal) => {
  toDriver.end(() => process.exit(code ?? (signal ? 1 : 0)));
});
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => browser.kill(signal));
