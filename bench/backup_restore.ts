// A backup and a restore of a twenty-year household through the browser edition in Chromium,
// each split into where its time goes: the page's own work and the waits for the host.
//
//   backup   click on "Créer une sauvegarde" → download link clicked
//   restore  click on "Oui" → the dashboard's figures painted after the reload; also, as earlier
//            runs measured it, until the calls after the reload are quiet. Twice, alternately:
//            "Oui" clicked as soon as the question shows, and after a second on it (a user's
//            reading time, during which the page prepares the file)
//
// The page is watched from outside: a script of the benchmark's own, added to every document,
// reports each store call (start, end, request bytes), the download, the reload and the
// dashboard's appearance to this process as they happen, so nothing is lost with the document
// that the reload replaces. No request body is read by the driver. A frame's end is taken as
// bench/pages.ts takes it: an animation frame's callback runs just before that frame's style,
// layout and paint, and a message posted from there is handled only once they are done. The
// dashboard's figures count as shown once their text is the one the same household showed before
// the restore, so a frame drawn with empty figures (0 Ar) does not stop the clock.
//
// Each restore also counts the processor time that the renderer, the browser's other processes and
// the host use until the figures are painted: on a shared machine it swings far less than the
// wall time, and tells a change that saves work from one that only moves it.
//
// The floor, measured in the same run: the same reads and writes done directly on SQLite by
// bench/backup_floor.cpp on a copy of the database, each figure also given as a ratio to it.
// Then the host's safety copies on a household of the same years (bench/safety_copies.ts).
//
// Run: bench/backup_restore.sh   (YEARS=20 RUNS=5 by default; PROFILE=1 adds the page's
// heaviest functions for one backup and one restore)
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { CDPSession, Page } from 'playwright-core';
import { openApp } from '../tests/support/browser';
import { givenStore } from '../tests/support/webHost';
import { useChromiumWithoutNetworkEvents } from './chromium';
import { findFile, floorProgram } from './files';
import { describe, givenHousehold } from './household';
import { safetyCopyFigures } from './safety_copies';

const YEARS = Number(process.env.YEARS ?? 20);
const RUNS = Number(process.env.RUNS ?? 5);
const PROFILE = Boolean(process.env.PROFILE);

interface Call {
  cmd: string;
  start: number;
  end: number;
  bytes: number;
}

interface Trace {
  calls: Call[];
  download: number;
  reload: number;
  /** The dashboard's figures as each painted frame showed them, in order. */
  figures: { text: string; at: number }[];
}

const emptyTrace = (): Trace => ({ calls: [], download: 0, reload: 0, figures: [] });
let trace: Trace = emptyTrace();

const PROBE = `(() => {
  const now = () => performance.timeOrigin + performance.now();
  const report = (event) => window.__benchEvent(JSON.stringify(event));
  const fetchOriginal = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    if (!String(typeof input === 'string' ? input : input.url).includes('/__bridge')) return fetchOriginal(input, init);
    // Large bodies leave as a Blob: its command is read from its first bytes, off the clock.
    const body = init?.body;
    const commandOf = (text) => (text.match(/^\\{"cmd":"([a-z_]+)"/) || [])[1] || '?';
    const call = { kind: 'call', cmd: '?', start: now(), end: 0, bytes: 0 };
    let known = Promise.resolve();
    if (typeof body === 'string') Object.assign(call, { cmd: commandOf(body), bytes: body.length });
    else if (body instanceof Blob) { call.bytes = body.size; known = body.slice(0, 40).text().then((text) => { call.cmd = commandOf(text); }); }
    const done = () => { if (!call.end) { call.end = now(); known.then(() => report(call)); } };
    try {
      const response = await fetchOriginal(input, init);
      const json = response.json.bind(response);
      const blob = response.blob.bind(response);
      response.json = async () => { try { return await json(); } finally { done(); } };
      response.blob = async () => { try { return await blob(); } finally { done(); } };
      return response;
    } catch (error) { done(); throw error; }
  };
  const clickOriginal = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () { if (this.download) report({ kind: 'download', at: now() }); return clickOriginal.call(this); };
  window.addEventListener('beforeunload', () => report({ kind: 'reload', at: now() }));
  // Each change of the dashboard's figures, reported at the end of the frame that paints it.
  const figuresText = () => [...document.querySelectorAll('.family-total, .grid.cards')].map((e) => e.textContent).join(' | ');
  let shown = '';
  let framePending = false;
  const frames = new MessageChannel();
  frames.port1.onmessage = () => {
    framePending = false;
    const text = figuresText();
    if (text !== shown) { shown = text; report({ kind: 'figures', text, at: now() }); }
  };
  new MutationObserver(() => {
    if (framePending || figuresText() === shown) return;
    framePending = true;
    requestAnimationFrame(() => frames.port2.postMessage(null));
  }).observe(document, { subtree: true, childList: true, characterData: true });
})();`;

/** What the dashboard shows of the household's figures, as the probe reads it. */
function figuresOf(page: Page): Promise<string> {
  return page.evaluate(() => [...document.querySelectorAll('.family-total, .grid.cards')].map((e) => e.textContent).join(' | '));
}
let expectedFigures = '';
let emptyFrames = 0;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value: number) => `${value.toFixed(0).padStart(6)} ms`;

/** Sums the spans of the calls, overlapping ones counted once. */
function waited(calls: Call[]): number {
  let total = 0;
  let reach = -Infinity;
  for (const call of [...calls].sort((a, b) => a.start - b.start)) {
    if (call.end <= reach) continue;
    total += call.end - Math.max(call.start, reach);
    reach = call.end;
  }
  return total;
}

interface Split {
  total: number;
  parts: Record<string, number>;
}

const results = new Map<string, Split[]>();

function note(name: string, split: Split) {
  results.set(name, [...(results.get(name) ?? []), split]);
}

async function backupOnce(page: Page): Promise<number> {
  trace = emptyTrace();
  const downloaded = page.waitForEvent('download', { timeout: 300_000 });
  const clicked = Date.now();
  await page.getByRole('button', { name: 'Créer une sauvegarde' }).click();
  const download = await downloaded;
  while (!trace.download) await page.waitForTimeout(20);
  const selects = trace.calls;
  const reads = waited(selects);
  const lastRead = Math.max(...selects.map((c) => c.end));
  note('backup', {
    total: trace.download - clicked,
    parts: {
      'store calls (host, transfer, answer parse)': reads,
      'page between the calls': lastRead - clicked - reads,
      'page after the last read (file, download)': trace.download - lastRead,
    },
  });
  const file = join(process.env.BENCH_WORK!, 'backup.json');
  await download.saveAs(file);
  return statSync(file).size;
}

/**
 * Processor time used so far by the processes this benchmark started, in milliseconds, by kind:
 * the page's renderer, the browser's other processes, the host. On a shared machine a restore's
 * wall time swings with the others' load; the time its processes use swings far less.
 */
function processorTime(): Record<string, number> {
  const parents = new Map<number, number>();
  const used = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      used.set(Number(name), Number(fields[11]) + Number(fields[12])); // utime + stime, in ticks of 10 ms
    } catch {
      // a process that has just ended
    }
  }
  const kinds: Record<string, number> = { renderer: 0, 'browser, other processes': 0, host: 0 };
  for (const [pid, ticks] of used) {
    let ancestor = pid;
    while (ancestor > 1 && ancestor !== process.pid) ancestor = parents.get(ancestor) ?? 0;
    if (ancestor !== process.pid) continue;
    let command: string;
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    const kind = command.includes('kolvanto-web')
      ? 'host'
      : command.includes('--type=renderer')
        ? 'renderer'
        : /chrom/.test(command.split('\0')[0])
          ? 'browser, other processes'
          : undefined;
    if (kind) kinds[kind] += ticks * 10;
  }
  return kinds;
}

/** A restore answered `readingMs` after the question shows, measured from the click on "Oui". */
async function restoreOnce(page: Page, file: string, readingMs: number) {
  const variant = readingMs ? `, "Oui" after ${readingMs / 1000} s on the question` : ', "Oui" at once';
  await page.locator('.nav').getByRole('button', { name: 'Configuration', exact: true }).click();
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Restaurer une sauvegarde' }).click();
  await (await chooser).setFiles(file);
  const question = page.getByRole('dialog', { name: 'La restauration remplacera toutes les données actuelles. Continuer ?' });
  await question.waitFor();
  if (readingMs) await page.waitForTimeout(readingMs);
  trace = emptyTrace();
  const usedBefore = processorTime();
  const clicked = Date.now();
  await question.getByRole('button', { name: 'Oui' }).click();
  await page.getByText('Total de l’argent de la famille').waitFor({ timeout: 300_000 });
  const painted = () => trace.figures.find((f) => f.at > trace.reload && f.text === expectedFigures);
  while (!painted()) await page.waitForTimeout(20);
  const used = Object.entries(processorTime()).map(([kind, time]) => [kind, time - usedBefore[kind]] as const);
  note(`restore${variant}, processor time until the figures are painted`, {
    total: used.reduce((sum, [, time]) => sum + time, 0),
    parts: Object.fromEntries(used),
  });
  // Then, as earlier runs measured it: until no call has ended for a while.
  let calls = -1;
  while (calls !== trace.calls.length || trace.calls.some((c) => !c.end)) {
    calls = trace.calls.length;
    await page.waitForTimeout(300);
  }
  const before = trace.calls.filter((c) => c.start < trace.reload);
  const after = trace.calls.filter((c) => c.start >= trace.reload);
  // The page's own rows, or the calls of a file the host read.
  const inserts = before.filter((c) => c.cmd === 'db_execute' || c.cmd === 'db_execute_staged');
  const firstWrite = Math.min(...inserts.map((c) => c.start));
  const lastWrite = Math.max(...before.map((c) => c.end));
  const end = Math.max(...after.map((c) => c.end));
  const shown = painted()!.at;
  // Frames painted after the reload with other figures (empty ones) before the right ones.
  emptyFrames += trace.figures.filter((f) => f.at > trace.reload && f.at < shown).length;
  note(`restore${variant}, until the quiet`, { total: end - clicked, parts: {} });
  note(`restore${variant}`, {
    total: shown - clicked,
    parts: {
      'before the first write (file read, safety copy, tables emptied)': firstWrite - clicked,
      'store calls of the restore (host, transfer)': waited(before.filter((c) => c.start >= firstWrite)),
      'page between the restore calls (bodies)': lastWrite - firstWrite - waited(before.filter((c) => c.start >= firstWrite)),
      'until the reload begins': trace.reload - lastWrite,
      'reload until the figures are painted': shown - trace.reload,
    },
  });
  const bytes = inserts.reduce((sum, c) => sum + c.bytes, 0);
  if (PROFILE) {
    // Where the time before the first write and after the reload goes, call by call.
    const at = (t: number) => (t - clicked).toFixed(0).padStart(5);
    const listed = (calls: Call[]) => calls.map((c) => `    ${at(c.start)} → ${at(c.end)} ms  ${c.cmd}`).join('\n');
    console.log(`\nrestore's calls before the first write (from the click):\n${listed(before.filter((c) => c.start <= firstWrite))}`);
    console.log(`  reload at ${at(trace.reload)} ms; calls after it:\n${listed(after)}`);
    console.log(`  figures painted at ${at(shown)} ms`);
  }
  return { calls: before.length, bytes };
}

async function profiled<T>(session: CDPSession, title: string, action: () => Promise<T>): Promise<T> {
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  await session.send('Profiler.start');
  const result = await action();
  const { profile } = await session.send('Profiler.stop');
  const self = new Map<string, number>();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const counts = new Map<number, number>();
  for (const id of profile.samples ?? []) counts.set(id, (counts.get(id) ?? 0) + 1);
  const span = (profile.endTime - profile.startTime) / 1000;
  const perSample = span / Math.max(1, profile.samples?.length ?? 1);
  for (const [id, count] of counts) {
    const frame = byId.get(id)!.callFrame;
    const name = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + count * perSample);
  }
  console.log(`\n${title}: the page's heaviest functions (self time)`);
  for (const [name, time] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`  ${ms(time)}  ${name}`);
  return result;
}

/** Median of RUNS runs of the floor on a fresh copy of the database each time. */
function floorFigures(work: string, configHome: string, backupFile: string): Record<string, number> {
  const floor = floorProgram('backup_floor');
  const database = findFile(configHome, 'budget_familial.db');
  const figures: Record<string, number>[] = [];
  for (let n = 0; n <= RUNS; n++) {
    for (const suffix of ['', '-wal']) {
      if (existsSync(database + suffix)) copyFileSync(database + suffix, join(work, `floor.db${suffix}`));
    }
    figures.push(JSON.parse(execFileSync(floor, [join(work, 'floor.db'), backupFile], { encoding: 'utf8' })));
  }
  const measured = figures.slice(1);
  return { backup: median(measured.map((f) => f.backup)), restore: median(measured.map((f) => f.restore)) };
}

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'kolvanto-backup-'));
  process.env.BENCH_WORK = work;
  const configHome = join(work, 'config');
  mkdirSync(configHome);
  try {
    const store = await givenStore({ configHome });
    const made = await givenHousehold(YEARS);
    await store.dispose(true);
    console.log(`${YEARS}-year household: ${describe(made.data)}`);

    useChromiumWithoutNetworkEvents();
    const app = await openApp({ configHome });
    const { page } = app;
    try {
      await page.exposeFunction('__benchEvent', (text: string) => {
        const event = JSON.parse(text);
        if (event.kind === 'call') trace.calls.push(event);
        else if (event.kind === 'download') trace.download = event.at;
        else if (event.kind === 'reload') trace.reload = event.at;
        else if (event.kind === 'figures') trace.figures.push(event);
      });
      await page.addInitScript(PROBE);
      await page.reload();
      await page.getByText('Total de l’argent de la famille').waitFor();
      // The figures of the household as a restore of its own backup must show them again.
      await page.waitForTimeout(1000);
      expectedFigures = await figuresOf(page);
      console.log(`dashboard's figures waited for after each reload: ${expectedFigures.replace(/\s+/g, ' ').slice(0, 120)}…`);
      await page.locator('.nav').getByRole('button', { name: 'Configuration', exact: true }).click();

      let size = 0;
      for (let n = 0; n <= RUNS; n++) size = await backupOnce(page);
      console.log(`backup file ${(size / 1024 / 1024).toFixed(1)} MiB`);
      let shape = { calls: 0, bytes: 0 };
      const file = join(work, 'backup.json');
      for (let n = 0; n <= RUNS; n++) {
        shape = await restoreOnce(page, file, 0);
        await restoreOnce(page, file, 1000);
      }
      console.log(`restore: ${shape.calls} store calls before the reload, ${(shape.bytes / 1024 / 1024).toFixed(1)} MiB of write bodies`);

      if (PROFILE) {
        const session = await page.context().newCDPSession(page);
        await page.locator('.nav').getByRole('button', { name: 'Configuration', exact: true }).click();
        await profiled(session, 'backup', () => backupOnce(page));
        await profiled(session, 'restore', () => restoreOnce(page, file, 0));
      }
    } finally {
      await app.close();
    }
    const floor = floorFigures(work, configHome, join(work, 'backup.json'));

    for (const [name, splits] of results) {
      const measured = splits.slice(1); // the first of each is a warm-up
      const total = median(measured.map((s) => s.total));
      console.log(`\n${name}: median ${ms(total)}  (runs: ${measured.map((s) => s.total.toFixed(0)).join(', ')})`);
      // The restore's figures are those whose name adds only when "Oui" was clicked.
      const floorOf = /processor|quiet/.test(name) ? undefined : floor[name.split(',')[0]];
      if (floorOf) console.log(`  floor on SQLite ${ms(floorOf)}, ratio ${(total / floorOf).toFixed(1)}×`);
      for (const part of Object.keys(measured[0].parts)) {
        console.log(`  ${ms(median(measured.map((s) => s.parts[part])))}  ${part}`);
      }
    }
    console.log(`\nframes painted after a reload with other figures before the household's: ${emptyFrames}`);
    await safetyCopyFigures(YEARS);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
