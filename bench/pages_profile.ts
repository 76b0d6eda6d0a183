// Where a page action's time goes: the page built without minifying (so functions keep their
// names), served in place of the embedded one, one action profiled with Chromium's sampling
// profiler, the functions with the most time of their own printed, and the main thread's time
// outside scripts (style, layout, paint) from the browser's own metrics.
//
//   npx vite-node bench/pages_profile.ts ACTION [YEARS]
//   ACTION: report-year | backup | expenses | expenses-key | income-key | budgets | bank | dashboard | restore
//   or layout-PAGE (PAGE one of expenses, budgets, bank, dashboard, expenses-key, income-key): the
//   browser's own trace of three warm loads of the page, or of search keystrokes (how many style
//   and layout passes, how many elements and layout objects each handled, their time, and the
//   time of scripts, pre-paint and paint), then one forced layout of the page as shown, with its
//   table rows counted. Object counts do not depend on the machine's load, times do.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import type { CDPSession, Page } from 'playwright-core';
import { openApp } from '../tests/support/browser';
import { givenStore } from '../tests/support/webHost';
import { currentMonth } from '../ui/lib/helpers';
import { givenHousehold, monthsEndingWith } from './household';

const action = process.argv[2] ?? 'report-year';
const years = Number(process.argv[3] ?? 20);

const TYPES: Record<string, string> = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.svg': 'image/svg+xml' };

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
  hitCount?: number;
}

async function metrics(session: CDPSession): Promise<Record<string, number>> {
  const { metrics: list } = await session.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m: { name: string; value: number }) => [m.name, m.value]));
}

async function profiled(page: Page, session: CDPSession, run: () => Promise<void>) {
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  await session.send('Performance.enable');
  const before = await metrics(session);
  await session.send('Profiler.start');
  const started = Date.now();
  await run();
  const wall = Date.now() - started;
  const { profile } = await session.send('Profiler.stop');
  const after = await metrics(session);
  const spent = (name: string) => ((after[name] ?? 0) - (before[name] ?? 0)) * 1000;
  console.log(`${action}: ${wall} ms wall (with the benchmark's own waiting)`);
  console.log(
    `main thread: script ${spent('ScriptDuration').toFixed(0)} ms, style ${spent('RecalcStyleDuration').toFixed(0)} ms, layout ${spent('LayoutDuration').toFixed(0)} ms, task ${spent('TaskDuration').toFixed(0)} ms`,
  );
  const interval = (profile.endTime - profile.startTime) / 1000 / Math.max(1, profile.samples?.length ?? 1);
  const self = new Map<string, number>();
  for (const node of profile.nodes as ProfileNode[]) {
    const { functionName, url, lineNumber } = node.callFrame;
    if (functionName === '(idle)') continue;
    const key = `${functionName || '(anonymous)'}  ${url.split('/').pop() ?? ''}:${lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (node.hitCount ?? 0) * interval);
  }
  const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25);
  console.log('self time, busiest functions:');
  for (const [name, ms] of top) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`);
}

async function quietFor(page: Page, ms: number) {
  await page.waitForTimeout(ms);
}

interface TraceEvent {
  name: string;
  ph: string;
  dur?: number;
  args?: { beginData?: { dirtyObjects?: number }; elementCount?: number };
}

async function traced(page: Page, run: () => Promise<void>): Promise<TraceEvent[]> {
  const browser = page.context().browser();
  if (!browser) throw new Error('no browser to trace');
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await run();
  return (JSON.parse((await browser.stopTracing()).toString()) as { traceEvents: TraceEvent[] }).traceEvents;
}

/** Search keystrokes on a page's list, each traced: what the browser did between key and table. */
async function keystrokePasses(page: Page, placeholder: string) {
  await page.getByPlaceholder(placeholder).focus();
  for (const key of ['P', 'Backspace', 'P', 'Backspace']) {
    await quietFor(page, 600);
    const events = await traced(page, async () => {
      await page.keyboard.press(key);
      await quietFor(page, 800);
    });
    const pick = (...names: string[]) => events.filter((e) => names.includes(e.name) && e.ph === 'X');
    const ms = (list: TraceEvent[]) => (list.reduce((sum, e) => sum + (e.dur ?? 0), 0) / 1000).toFixed(1);
    const styles = pick('UpdateLayoutTree');
    const layouts = pick('Layout');
    const rows = await page.locator('.table-wrap tbody tr').count();
    console.log(
      `${key} (${rows} rows): script ${ms(pick('FunctionCall', 'EventDispatch', 'TimerFire'))} ms; ` +
        `style ${styles.map((e) => e.args?.elementCount ?? 0).join('+')} elements ${ms(styles)} ms; ` +
        `layout ${layouts.map((e) => e.args?.beginData?.dirtyObjects ?? 0).join('+')} objects ${ms(layouts)} ms; ` +
        `pre-paint ${ms(pick('PrePaint'))} ms, paint ${ms(pick('Paint'))} ms, GC ${ms(pick('MajorGC', 'MinorGC'))} ms`,
    );
  }
}

/** Style and layout passes of warm loads of a page, then one forced layout of what it shows. */
async function layoutPasses(page: Page, nav: (title: string) => Promise<void>, title: string) {
  const away = title === 'Tableau de bord' ? 'Les membres de la famille' : 'Tableau de bord';
  for (let n = 0; n < 4; n++) {
    await nav(away);
    await quietFor(page, 600);
    if (n === 0) {
      await nav(title);
      await quietFor(page, 800);
      continue;
    }
    const traceEvents = await traced(page, async () => {
      await nav(title);
      await quietFor(page, 800);
    });
    const passes = (name: string) => traceEvents.filter((e) => e.name === name && e.ph === 'X');
    const layouts = passes('Layout');
    const styles = passes('UpdateLayoutTree');
    const ms = (list: TraceEvent[]) => (list.reduce((sum, e) => sum + (e.dur ?? 0), 0) / 1000).toFixed(1);
    console.log(
      `load ${n}: style ${styles.length} passes, ${styles.map((e) => e.args?.elementCount ?? 0).join('+')} elements, ${ms(styles)} ms; ` +
        `layout ${layouts.length} passes, ${layouts.map((e) => e.args?.beginData?.dirtyObjects ?? 0).join('+')} objects, ${ms(layouts)} ms`,
    );
  }
  const forced = await page.evaluate(() => {
    const wrap = document.querySelector<HTMLElement>('.table-wrap');
    if (!wrap) return null;
    const times: number[] = [];
    for (let k = 0; k < 15; k++) {
      wrap.style.marginRight = `${k % 2}px`;
      const started = performance.now();
      void document.body.offsetHeight;
      times.push(performance.now() - started);
    }
    wrap.style.marginRight = '';
    return { rows: document.querySelectorAll('.table-wrap tbody tr').length, ms: times.sort((a, b) => a - b)[7] };
  });
  if (forced) console.log(`one forced layout of the page as shown (${forced.rows} table rows): ${forced.ms.toFixed(1)} ms median`);
}

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'kolvanto-profile-'));
  const plain = join(work, 'ui');
  try {
    execFileSync('npx', ['vite', 'build', '--logLevel', 'silent', '--minify', 'false'], { env: { ...process.env, KOLVANTO_UI_OUT: plain }, stdio: 'inherit' });
    const configHome = join(work, 'config');
    mkdirSync(configHome);
    const store = await givenStore({ configHome });
    await givenHousehold(years);
    await store.dispose(true);

    const app = await openApp({ configHome });
    const { page } = app;
    try {
      // The unminified page in place of the embedded one; the bridge still goes to the host.
      await page.route(/\/(assets\/.*|index\.html|)(\?.*)?$/, async (route) => {
        const path = new URL(route.request().url()).pathname;
        const file = join(plain, path === '/' ? 'index.html' : path);
        if (route.request().method() !== 'GET' || !existsSync(file)) return route.continue();
        await route.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
      });
      await page.reload();
      await page.getByText('Total de l’argent de la famille').waitFor();
      const session = await page.context().newCDPSession(page);
      const nav = (title: string) => page.locator('.nav').getByRole('button', { name: title, exact: true }).click();
      const month = currentMonth();

      if (action === 'report-year') {
        await nav('Rapports & PDF');
        await quietFor(page, 1000);
        await profiled(page, session, async () => {
          await page.getByLabel('Du').fill(`${monthsEndingWith(month, 12)[0]}-01`);
          await quietFor(page, 3000);
        });
      } else if (action === 'backup') {
        await nav('Configuration');
        await quietFor(page, 500);
        await profiled(page, session, async () => {
          const downloaded = page.waitForEvent('download', { timeout: 300_000 });
          await page.getByRole('button', { name: 'Créer une sauvegarde' }).click();
          await downloaded;
        });
      } else if (action === 'restore') {
        await nav('Configuration');
        const downloaded = page.waitForEvent('download', { timeout: 300_000 });
        await page.getByRole('button', { name: 'Créer une sauvegarde' }).click();
        const file = join(work, 'backup.json');
        await (await downloaded).saveAs(file);
        const chooser = page.waitForEvent('filechooser');
        await page.getByRole('button', { name: 'Restaurer une sauvegarde' }).click();
        await (await chooser).setFiles(file);
        await profiled(page, session, async () => {
          const reloading = page.waitForEvent('framenavigated', { timeout: 300_000 });
          await page.getByRole('button', { name: 'Oui' }).click();
          await reloading;
        });
      } else if (action.endsWith('-key') && !action.startsWith('layout-')) {
        const [title, placeholder] = action === 'income-key' ? ['Sources de revenus', 'Rechercher une source…'] : ['Dépenses réelles', 'Rechercher…'];
        await nav(title);
        await quietFor(page, 1000);
        await page.getByPlaceholder(placeholder).focus();
        await profiled(page, session, async () => {
          for (const key of ['P', 'Backspace', 'C', 'Backspace', 'V', 'Backspace']) {
            await page.keyboard.press(key);
            await quietFor(page, 400);
          }
        });
      } else if (action.startsWith('layout-')) {
        const what = action.slice(7);
        const keys = { 'expenses-key': ['Dépenses réelles', 'Rechercher…'], 'income-key': ['Sources de revenus', 'Rechercher une source…'] }[what];
        const title = keys?.[0] ?? { expenses: 'Dépenses réelles', budgets: 'Budgets mensuels', bank: 'Épargne à la banque', dashboard: 'Tableau de bord' }[what];
        if (!title) throw new Error(`unknown action ${action}`);
        await layoutPasses(page, nav, title);
        if (keys) await keystrokePasses(page, keys[1]);
      } else {
        const title = { expenses: 'Dépenses réelles', budgets: 'Budgets mensuels', bank: 'Épargne à la banque', dashboard: 'Tableau de bord' }[action];
        if (!title) throw new Error(`unknown action ${action}`);
        await profiled(page, session, async () => {
          for (let n = 0; n < 5; n++) {
            await nav(title === 'Tableau de bord' ? 'Les membres de la famille' : 'Tableau de bord');
            await quietFor(page, 400);
            await nav(title);
            await quietFor(page, 400);
          }
        });
      }
    } finally {
      await app.close();
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
