// The pages on a twenty-year household, through the browser edition in Chromium, each figure
// beside its floors: the same statements that the page sent, replayed directly on SQLite in one
// process (bench/sql_floor.cpp) on a copy of the same database file, and the frame floor.
//
// Measured from outside the shipped page: a script of the benchmark's own, added to every
// document, times the page's POST /__bridge calls, its DOM changes (MutationObserver), the frames
// painted after them and the user's input, notes when a download link is clicked, and keeps each
// call's body for the floor. The browser runs without DevTools' network domain
// (bench/chromium_without_network_events.mjs), which would otherwise add its own cost to every
// call; NETWORK_EVENTS=1 keeps it on.
//
// A figure ends where the user sees the result: at the first frame painted after the page's last
// change. After an input or a change the probe asks for an animation frame; its callback runs just
// before that frame's style, layout and paint, and posts a message whose task runs only once they
// are done. That task's time is the frame's end. The frame floor is the same measure for a click
// that changes nothing (on the page's heading); each figure is also shown beyond that floor, which
// is what the targets are set against.
//   loads      click on the page's button → its data painted
//   keystroke  keydown → table updated and painted
//   save, delete, transfer, entry  click → table updated and painted
//   PDF, CSV, backup  click → download handed over
//   restore    click on "Oui" → dashboard painted again after the reload
//
// Run: bench/pages.sh   (YEARS=20 RUNS=7 by default)
import { execFileSync } from 'node:child_process';
import { copyFileSync, createWriteStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { openApp } from '../tests/support/browser';
import { givenStore, type WebHost } from '../tests/support/webHost';
import { currentMonth, monthRange } from '../ui/lib/helpers';
import { httpTransport, RowsText, select, setTransport } from '../ui/store/gateway';
import { restoreBackup } from '../ui/summaries/backup';
import { useChromiumWithoutNetworkEvents } from './chromium';
import { findFile, floorProgram } from './files';
import { describe, givenHousehold, monthsEndingWith } from './household';

const YEARS = Number(process.env.YEARS ?? 20);
/** ONLY=loads,search,expense,trends,report,backup measures only those parts (all by default). */
const ONLY = process.env.ONLY?.split(',');
const measuring = (part: string) => !ONLY || ONLY.includes(part);
const RUNS = Number(process.env.RUNS ?? 7);
const QUIET_MS = 250;

/** What the page does, seen from outside: added before any script of the page runs. */
const PROBE = `(() => {
  const b = (window.__bench = { calls: [], bodies: [], outstanding: 0, lastMutation: 0, lastPaint: 0, framesPending: 0, frameAsked: false, inputAt: 0, inputEpoch: 0, downloadAt: 0 });
  b.reset = () => { b.calls = []; b.lastMutation = 0; b.lastPaint = 0; b.inputAt = 0; b.inputEpoch = 0; b.downloadAt = 0; };
  // The end of the next frame: rAF runs before its style, layout and paint; a task posted from
  // there runs after them. A change made once that callback has run is drawn by the next frame,
  // which is awaited too.
  const frames = new MessageChannel();
  frames.port1.onmessage = () => { b.framesPending -= 1; b.lastPaint = performance.now(); };
  const awaitFrame = () => {
    if (b.frameAsked) return;
    b.frameAsked = true;
    b.framesPending += 1;
    requestAnimationFrame(() => { b.frameAsked = false; frames.port2.postMessage(null); });
  };
  const fetchOriginal = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    if (!String(typeof input === 'string' ? input : input.url).includes('/__bridge')) return fetchOriginal(input, init);
    b.bodies.push(init.body);
    const call = { start: performance.now(), end: 0 };
    b.calls.push(call);
    b.outstanding++;
    const done = () => { if (!call.end) { call.end = performance.now(); b.outstanding--; } };
    try {
      const response = await fetchOriginal(input, init);
      if (!response.ok) { done(); return response; }
      // The call ends when its answer is read, however the page reads it (the backup takes text).
      for (const read of ['json', 'text', 'blob', 'arrayBuffer']) {
        const original = response[read].bind(response);
        response[read] = async () => { try { return await original(); } finally { done(); } };
      }
      return response;
    } catch (error) { done(); throw error; }
  };
  const noteInput = () => { if (!b.inputAt) { b.inputAt = performance.now(); b.inputEpoch = performance.timeOrigin + b.inputAt; } awaitFrame(); };
  for (const type of ['keydown', 'click', 'input']) window.addEventListener(type, noteInput, true);
  const clickOriginal = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () { if (this.download) b.downloadAt = performance.now(); return clickOriginal.call(this); };
  new MutationObserver(() => { b.lastMutation = performance.now(); awaitFrame(); }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
})();`;

interface Sample {
  /** The end of the first frame painted after the last change. */
  painted: number;
  paintedEpoch: number;
  input: number;
  inputEpoch: number;
  first: number;
  /** The end of the last call: its answer read, JSON parsed. */
  answered: number;
  applied: number;
  appliedEpoch: number;
  download: number;
  calls: number;
}

interface Figure {
  name: string;
  /** Which span of a sample the figure is. */
  span: (s: Sample) => number;
  target?: number;
  samples: number[];
  /** Where a click's time went, per run: see PARTS. */
  parts: number[][];
  calls: number;
  warmed: boolean;
}

/**
 * A click's time in four parts: the page's script until its first call leaves, the calls until
 * the last answer is read, the page's script after it until its last change, and the style,
 * layout and paint of the frame that shows it.
 */
const PARTS = ['before the call', 'calls', 'after the answer', 'frame'];
const partsOf = (s: Sample) => {
  const applied = Math.max(s.applied, s.answered);
  return [s.first - s.input, s.answered - s.first, applied - s.answered, s.painted - applied];
};

const figures = new Map<string, Figure>();
const FRAME_FLOOR = 'Frame floor: a click that changes nothing';
let group: string | null = null;
let run = -1;

function figure(name: string, span: Figure['span'], target?: number): Figure {
  let found = figures.get(name);
  if (!found) figures.set(name, (found = { name, span, target, samples: [], parts: [], calls: 0, warmed: false }));
  return found;
}

const median = (values: number[]) => (values.length ? [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] : NaN);

async function quiet(page: Page, minCalls: number, needActivity = true) {
  await page.waitForFunction(
    ([min, quietMs, active]) => {
      const b = (window as any).__bench;
      if (
        !b ||
        b.calls.length < min ||
        b.outstanding > 0 ||
        b.framesPending > 0 ||
        (active && !b.calls.length && !b.lastMutation && !b.lastPaint)
      )
        return false;
      const last = Math.max(b.lastMutation, b.lastPaint, ...b.calls.map((c: { end: number }) => c.end));
      return performance.now() - last > quietMs;
    },
    [minCalls, QUIET_MS, needActivity] as const,
    { polling: 50, timeout: 120_000 },
  );
}

async function reading(page: Page): Promise<Sample> {
  return page.evaluate(() => {
    const b = (window as any).__bench;
    const lastEnd = Math.max(0, ...b.calls.map((c: { end: number }) => c.end));
    const applied = Math.max(b.lastMutation, lastEnd);
    return {
      painted: b.lastPaint,
      paintedEpoch: performance.timeOrigin + b.lastPaint,
      input: b.inputAt,
      inputEpoch: b.inputEpoch,
      first: b.calls[0]?.start ?? NaN,
      answered: lastEnd,
      applied,
      appliedEpoch: performance.timeOrigin + applied,
      download: b.downloadAt,
      calls: b.calls.length,
    };
  });
}

/**
 * One measured action: the statements it sends are logged under the figure's name, and the
 * sample is read once the page is quiet again. The first call of each figure is a warm-up.
 */
async function measure(page: Page, target: Figure, action: () => Promise<unknown>, settled?: () => Promise<unknown>) {
  const warmUp = !target.warmed;
  target.warmed = true;
  await collectBodies(page);
  group = target.name;
  run = warmUp ? -1 : target.samples.length;
  await page.evaluate(() => (window as any).__bench.reset());
  await action();
  try {
    if (settled) await settled();
    else await quiet(page, warmUp ? 0 : target.calls);
  } catch (error) {
    throw new Error(`${target.name}, run ${run}: ${String(error)}`, { cause: error });
  }
  const sample = await reading(page);
  await collectBodies(page);
  group = null;
  if (warmUp) target.calls = sample.calls;
  else {
    target.samples.push(target.span(sample));
    if (sample.calls > 0 && sample.input > 0) target.parts.push(partsOf(sample));
  }
}

/** Where each statement the page sent goes, with the figure (group, run) it was sent for. */
let recordBody: (body: string) => void = () => undefined;

async function collectBodies(page: Page) {
  // Large bodies leave as a Blob.
  const bodies: string[] = await page.evaluate(() =>
    Promise.all((window as any).__bench.bodies.splice(0).map((body: string | Blob) => (typeof body === 'string' ? body : body.text()))),
  );
  bodies.forEach(recordBody);
}

/**
 * The statements a restore of the file sends. The reload after it ends the document before its
 * bodies can be collected, so the same code is run here against a store that only reads the
 * table columns from the host and notes everything else.
 */
async function restoreBodies(host: WebHost, file: string): Promise<string[]> {
  const bridge = httpTransport(host.origin, host.key);
  const bodies: string[] = [];
  setTransport(async (cmd, args) => {
    // Rows prepared as text go into the body as the host reads them: as lists.
    const { rows } = args;
    const asLists =
      rows instanceof RowsText ? JSON.parse(typeof rows.json === 'string' ? rows.json : new TextDecoder().decode(rows.json)) : rows;
    bodies.push(JSON.stringify({ cmd, args: { ...args, rows: asLists } }));
    if (cmd === 'db_load') return args.db;
    // Reads go to the real database outside the recorded (never opened) unit.
    if (cmd === 'db_select') return String(args.query).startsWith('PRAGMA') ? [] : bridge(cmd, { ...args, unit: undefined });
    return [0, 0];
  });
  await restoreBackup(readFileSync(file));
  return bodies;
}

async function settle(page: Page) {
  await page.evaluate(() => (window as any).__bench.reset());
  await quiet(page, 0, false);
}

const nav = (page: Page, title: string) => page.locator('.nav').getByRole('button', { name: title, exact: true }).click();

const PAGES = [
  'Tableau de bord',
  'Les membres de la famille',
  'Sources de revenus',
  'Budgets mensuels',
  'Dépenses réelles',
  'Épargne à la banque',
  'Opérations récurrentes',
  'Prêts et dettes',
  'Objectifs d’épargne',
  'Tendances',
  'Rapports & PDF',
  'Configuration',
];

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'kolvanto-pages-'));
  const configHome = join(work, 'config');
  mkdirSync(configHome);
  try {
    const floor = floorProgram('sql_floor');
    const generating = performance.now();
    const store = await givenStore({ configHome });
    const made = await givenHousehold(YEARS);
    const [counts] = await select<Record<string, number>>(
      'SELECT (SELECT COUNT(*) FROM income_sources) incomes,(SELECT COUNT(*) FROM actual_expenses) expenses,(SELECT COUNT(*) FROM budget_items) budgets,(SELECT COUNT(*) FROM bank_transactions) movements',
    );
    await store.dispose(true);
    console.log(
      `${YEARS}-year household ending ${made.months[made.months.length - 1]}, written in ${((performance.now() - generating) / 1000).toFixed(1)} s`,
    );
    console.log(`  ${describe(made.data)}`);
    console.log(
      `  incomes ${counts.incomes} + expenses ${counts.expenses} = ${counts.incomes + counts.expenses}; ${RUNS} runs per figure after a warm-up\n`,
    );

    const database = findFile(configHome, 'budget_familial.db');
    for (const suffix of ['', '-wal']) {
      if (existsSync(database + suffix)) copyFileSync(database + suffix, join(work, `floor.db${suffix}`));
    }
    const log = createWriteStream(join(work, 'statements.jsonl'));
    recordBody = (text) => {
      const { cmd, args = {} } = JSON.parse(text);
      // A transaction is replayed as one, with its BEGIN and COMMIT, as the host runs it.
      // A restore's inserts carry rows, each run through the same statement.
      const { query, values, rows, statements, write, foreignKeys, commit } = args;
      log.write(`${JSON.stringify({ group, run, cmd, query, values, rows, statements, write, foreignKeys, commit })}\n`);
    };
    await inChromium(configHome, work);
    await new Promise((done) => log.end(done));

    const floors = new Map<string, { indexed: number; bare: number }>();
    const replay = (extra: string[]) => {
      for (const suffix of ['', '-wal']) {
        if (existsSync(join(work, `floor.db${suffix}`))) copyFileSync(join(work, `floor.db${suffix}`), join(work, `replay.db${suffix}`));
        else rmSync(join(work, `replay.db${suffix}`), { force: true });
      }
      rmSync(join(work, 'replay.db-shm'), { force: true });
      const out = execFileSync(floor, [join(work, 'replay.db'), join(work, 'statements.jsonl'), ...extra], {
        encoding: 'utf8',
        maxBuffer: 1 << 26,
      });
      const byGroup = new Map<string, number[]>();
      for (const line of out.split('\n').filter(Boolean)) {
        const { group: name, run: index, ms } = JSON.parse(line);
        if (index < 0) continue;
        byGroup.set(name, [...(byGroup.get(name) ?? []), ms]);
      }
      return byGroup;
    };
    const indexed = replay([]);
    const bare = replay(['--without-support-indexes', resolve('src/migrations')]);
    for (const name of figures.keys()) floors.set(name, { indexed: median(indexed.get(name) ?? []), bare: median(bare.get(name) ?? []) });
    printTable(floors);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

function printTable(floors: Map<string, { indexed: number; bare: number }>) {
  const ms = (value: number) => (Number.isFinite(value) ? value.toFixed(1) : '—');
  const header = [
    'figure',
    'measured ms',
    'p90 ms',
    'beyond frame floor',
    'SQL floor ms',
    "SQL floor, migrations' indexes only",
    'target ms',
    'met?',
    'calls',
  ];
  const frameFloor = median(figures.get(FRAME_FLOOR)?.samples ?? []);
  const rows = [...figures.values()].map((f) => {
    const sorted = [...f.samples].sort((a, b) => a - b);
    const measured = median(sorted);
    const p90 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.9))];
    // Downloads end with the file handed over, not with a frame.
    const framed = f.name !== FRAME_FLOOR && !/ (PDF|CSV export|backup)$/.test(f.name);
    const beyond = framed ? measured - frameFloor : NaN;
    const judged = framed ? beyond : measured;
    const fl = floors.get(f.name) ?? { indexed: NaN, bare: NaN };
    return [
      f.name,
      ms(measured),
      ms(p90),
      ms(beyond),
      ms(fl.indexed),
      ms(fl.bare),
      f.target ? String(f.target) : '—',
      f.target ? (judged <= f.target ? 'yes' : 'NO') : '',
      String(f.calls),
    ];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (cells: string[]) => console.log(cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
  line(header);
  line(widths.map((w) => '-'.repeat(w)));
  rows.forEach(line);
  console.log(
    "\nbeyond frame floor: the median less the frame floor's median, what the targets of loads, keystrokes and the restore are set against",
  );
  console.log(
    'floor: the same statements on SQLite in one process (median of the runs), with the support indexes the host adds and without them; calls: store calls per action',
  );
  const parted = [...figures.values()].filter((f) => f.parts.length);
  if (!parted.length) return;
  console.log(`\nwhere an action's time goes, from its input (medians, ms): ${PARTS.join(', ')}`);
  for (const f of parted) {
    const cells = PARTS.map((_, i) => ms(median(f.parts.map((p) => p[i]))).padStart(8));
    console.log(`${f.name.padEnd(widths[0])}  ${cells.join('')}`);
  }
}

async function inChromium(configHome: string, work: string) {
  useChromiumWithoutNetworkEvents();
  const app = await openApp({ configHome });
  const { page } = app;
  try {
    await page.addInitScript(PROBE);
    await page.reload();
    await page.getByText('Total de l’argent de la famille').waitFor();
    await settle(page);

    // The frame floor: a click that changes nothing (the sidebar's heading), to its frame.
    const seen = (s: Sample) => s.painted - s.input;
    const floor = figure(FRAME_FLOOR, seen);
    for (let n = 0; n <= RUNS; n++) {
      await settle(page);
      await measure(page, floor, () => page.locator('h1', { hasText: 'Kolvanto' }).click());
    }

    // Each page opened from another one, from the click.
    const loadSpan = seen;
    for (const title of measuring('loads') ? PAGES : []) {
      const target = figure(`${title}: loads`, loadSpan, 50);
      const from = title === 'Tableau de bord' ? 'Les membres de la famille' : 'Tableau de bord';
      for (let n = 0; n <= RUNS; n++) {
        await nav(page, from);
        await settle(page);
        await measure(page, target, () => nav(page, title));
      }
    }

    // A keystroke in the search box: keydown → table updated.
    const keySpan = seen;
    for (const [title, placeholder, keys] of measuring('search')
      ? ([
          ['Sources de revenus', 'Rechercher une source…', ['C', 'V', 'P', 'A', 'E']],
          ['Dépenses réelles', 'Rechercher…', ['P', 'C', 'V', 'H', 'J']],
        ] as const)
      : []) {
      await nav(page, title);
      await settle(page);
      const search = page.getByPlaceholder(placeholder);
      const target = figure(`${title}: search keystroke`, keySpan, 16);
      for (let n = 0; n <= RUNS; n++) {
        await search.fill('');
        await settle(page);
        await search.focus();
        await measure(page, target, () => page.keyboard.press(keys[n % keys.length]));
      }
      await search.fill('');
      await settle(page);
    }

    // Saving an expense with three detail lines, then deleting savings with their deposits.
    const clickSpan = seen;
    if (measuring('expense')) {
      await nav(page, 'Dépenses réelles');
      await settle(page);
    }
    const save = figure('Dépenses réelles: save with 3 details', clickSpan);
    for (let n = 0; n <= (measuring('expense') ? RUNS : -1); n++) {
      await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
      const form = page.getByRole('dialog', { name: 'Nouvelle dépense réelle' });
      await form.getByLabel('Libellé', { exact: true }).fill(`Banc d’essai ${n}`);
      await form.getByLabel('Montant dépensé (Ar)').fill('30000');
      await form.getByRole('button', { name: '+ Ajouter un détail' }).click();
      await form.getByRole('button', { name: '+ Ajouter un détail' }).click();
      for (const [i, [label, amount]] of [
        ['Cahiers', '10000'],
        ['Uniforme', '8000'],
        ['Stylos', '2000'],
      ].entries()) {
        await form.getByPlaceholder('Ex. Pantalon, chemise, chaussures…').nth(i).fill(label);
        await form.getByPlaceholder('Montant (Ar)').nth(i).fill(amount);
      }
      await settle(page);
      await measure(page, save, () => form.getByRole('button', { name: 'Enregistrer la dépense' }).click());
    }
    const remove = figure('Dépenses réelles: delete with its deposit', clickSpan);
    for (let n = 0; n <= (measuring('expense') ? RUNS : -1); n++) {
      const saving = page
        .locator('.content table tbody tr')
        .filter({ has: page.locator('.pill.saving') })
        .first();
      // A long month draws only the rows near the view: scroll down until a saving is drawn.
      for (let step = 0; !(await saving.count()) && step < 100; step++) {
        await page.evaluate(() => window.scrollBy(0, 400));
        await page.waitForTimeout(50);
      }
      await saving.getByRole('button', { name: 'Supprimer' }).click();
      const question = page.getByRole('dialog', { name: 'Supprimer cette dépense ?' });
      await question.waitFor();
      await settle(page);
      await measure(page, remove, () => question.getByRole('button', { name: 'Oui' }).click());
    }

    // A transfer with its fee between two accounts, on the bank page.
    await nav(page, 'Épargne à la banque');
    await settle(page);
    const transfer = figure('Épargne à la banque: transfer with its fee', clickSpan);
    for (let n = 0; n <= RUNS; n++) {
      await page.locator('section.transfers').getByRole('button', { name: 'Virement entre comptes' }).click();
      const form = page.getByRole('dialog', { name: 'Virement entre comptes' });
      await form.getByLabel('Montant (Ar)').fill('10000');
      await form.getByLabel('Frais de transfert (Ar)').fill('500');
      await settle(page);
      await measure(page, transfer, () => form.getByRole('button', { name: 'Effectuer le virement' }).click());
    }

    // Entering this month's recurring entries from the dashboard, one after the other.
    await nav(page, 'Tableau de bord');
    await settle(page);
    const enter = figure('Tableau de bord: enter a recurring entry', clickSpan);
    for (let n = 0; n <= RUNS; n++) {
      await page.locator('section.recurring-due tr').first().getByRole('button', { name: 'Saisir', exact: true }).click();
      const question = page.getByRole('dialog', { name: /^Saisir « / });
      await question.waitFor();
      await settle(page);
      await measure(page, enter, () => question.getByRole('button', { name: 'Oui' }).click());
    }

    // The trends of the year before, a step back from the current one.
    if (measuring('trends')) {
      await nav(page, 'Tendances');
      await settle(page);
      const yearStep = figure('Tendances: previous year loads', seen, 50);
      for (let n = 0; n <= RUNS; n++) {
        await measure(page, yearStep, () => page.getByRole('button', { name: 'Année précédente' }).click());
        await page.getByRole('button', { name: 'Année suivante' }).click();
        await settle(page);
      }
    }

    if (!measuring('report') && !measuring('backup')) return;
    // A one-year report, and its PDF.
    await nav(page, 'Rapports & PDF');
    await settle(page);
    const month = currentMonth();
    const yearFrom = `${monthsEndingWith(month, 12)[0]}-01`;
    const report = figure('Rapports & PDF: one-year loads', seen, 50);
    const pdf = figure('Rapports & PDF: one-year PDF', (s) => s.download - s.input);
    const csv = figure('Rapports & PDF: one-year CSV export', (s) => s.download - s.input);
    const from = page.getByLabel('Du');
    for (let n = 0; n <= RUNS; n++) {
      await from.fill(monthRange(month).from);
      await settle(page);
      await measure(page, report, () => from.fill(yearFrom));
      await measure(
        page,
        pdf,
        () => page.getByRole('button', { name: 'Enregistrer le PDF' }).click(),
        () => page.waitForFunction(() => (window as any).__bench.downloadAt > 0, undefined, { timeout: 120_000 }),
      );
      await measure(
        page,
        csv,
        () => page.getByRole('button', { name: 'Exporter en CSV' }).click(),
        () => page.waitForFunction(() => (window as any).__bench.downloadAt > 0, undefined, { timeout: 120_000 }),
      );
    }

    // Backup, then a restore of that file.
    await nav(page, 'Configuration');
    await settle(page);
    const backup = figure('Configuration: backup', (s) => s.download - s.input);
    const backupFile = join(work, 'backup.json');
    for (let n = 0; n <= Math.min(RUNS, 3); n++) {
      const downloaded = page.waitForEvent('download', { timeout: 300_000 });
      await measure(
        page,
        backup,
        () => page.getByRole('button', { name: 'Créer une sauvegarde' }).click(),
        () => page.waitForFunction(() => (window as any).__bench.downloadAt > 0, undefined, { timeout: 300_000 }),
      );
      await (await downloaded).saveAs(backupFile);
      await settle(page);
    }
    console.log(`Backup file: ${(statSync(backupFile).size / 1024 / 1024).toFixed(1)} MiB`);
    // The click is seen by the document that the reload replaces: the span is taken in wall time.
    const restoring = await restoreBodies(app.host, backupFile);
    const restore = figure('Configuration: restore, until the dashboard shows', (s) => s.painted, 2000);
    for (let n = 0; n <= Math.min(RUNS, 3); n++) {
      await nav(page, 'Configuration');
      await settle(page);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Restaurer une sauvegarde' }).click();
      await (await chooser).setFiles(backupFile);
      const question = page.getByRole('dialog', { name: 'La restauration remplacera toutes les données actuelles. Continuer ?' });
      await question.waitFor();
      await settle(page);
      let clickedAt = 0;
      await measure(
        page,
        restore,
        async () => {
          const reloaded = page.waitForEvent('load', { timeout: 300_000 });
          await question.getByRole('button', { name: 'Oui' }).click();
          restoring.forEach(recordBody);
          clickedAt = await page.evaluate(() => (window as any).__bench.inputEpoch);
          await reloaded;
        },
        async () => {
          await page.getByText('Total de l’argent de la famille').waitFor({ timeout: 300_000 });
          await quiet(page, 1);
        },
      );
      if (restore.samples.length) {
        const last = restore.samples.length - 1;
        const { paintedEpoch } = await reading(page);
        restore.samples[last] = paintedEpoch - clickedAt;
      }
    }
  } finally {
    await app.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
