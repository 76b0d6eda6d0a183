// Where a page load's time goes, in Chromium on a twenty-year household: the time spent waiting
// for the host (its bridge calls, first start to last end), and the main thread's script, style
// and layout work, from Chromium's own counters (Performance.getMetrics) read before the click
// and once the page has been quiet for a while. Medians of RUNS loads of each page, each opened
// from the dashboard (the dashboard from the members' page); the trends also for a step back
// of one year.
//
// CPU_PROFILE=1 also prints the functions where the page's script spent most of its own time
// over all the measured loads (Chromium's sampling profiler).
//
// Run: npx vite-node bench/load_profile.ts   (YEARS=20 RUNS=5; PAGES=Tendances,… picks pages)
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { CDPSession, Page } from 'playwright-core';
import { openApp } from '../tests/support/browser';
import { givenStore } from '../tests/support/webHost';
import { useChromiumWithoutNetworkEvents } from './chromium';
import { givenHousehold } from './household';

const YEARS = Number(process.env.YEARS ?? 20);
const RUNS = Number(process.env.RUNS ?? 5);
const PAGES = process.env.PAGES?.split(',') ?? ['Épargne à la banque', 'Tendances'];
const QUIET_MS = 400;
const CPU_PROFILE = process.env.CPU_PROFILE === '1';

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
}
interface CpuProfile {
  nodes: ProfileNode[];
  samples: number[];
  timeDeltas: number[];
}

/** Milliseconds of own time by function, added up over every profile given to it. */
const ownTime = new Map<string, number>();
function addProfile({ nodes, samples, timeDeltas }: CpuProfile) {
  const names = new Map(
    nodes.map(({ id, callFrame: f }) => [id, `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`]),
  );
  samples.forEach((id, i) => {
    const name = names.get(id)!;
    ownTime.set(name, (ownTime.get(name) ?? 0) + (timeDeltas[i] ?? 0) / 1000);
  });
}

const PROBE = `(() => {
  const b = (window.__profile = { calls: [], last: 0, clickAt: 0, lastMutation: 0 });
  window.addEventListener('click', () => { b.clickAt = performance.now(); }, true);
  const fetchOriginal = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const call = { start: performance.now(), end: 0 };
    b.calls.push(call);
    try { return await fetchOriginal(input, init); } finally { call.end = performance.now(); b.last = call.end; }
  };
  new MutationObserver(() => { b.last = b.lastMutation = performance.now(); }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
})();`;

type Counters = Record<string, number>;
const COUNTERS = ['ScriptDuration', 'RecalcStyleDuration', 'LayoutDuration', 'TaskDuration', 'Nodes'];

async function counters(session: CDPSession): Promise<Counters> {
  const { metrics } = (await session.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
  return Object.fromEntries(metrics.filter((m) => COUNTERS.includes(m.name)).map((m) => [m.name, m.value]));
}

async function quiet(page: Page) {
  await page.waitForFunction(
    (quietMs) => {
      const b = (window as any).__profile;
      return b.calls.every((c: { end: number }) => c.end > 0) && performance.now() - b.last > quietMs;
    },
    QUIET_MS,
    { polling: 50, timeout: 60_000 },
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function profile(page: Page, session: CDPSession, action: () => Promise<unknown>) {
  await quiet(page);
  await page.evaluate(() => ((window as any).__profile.calls = []));
  const before = await counters(session);
  if (CPU_PROFILE) await session.send('Profiler.start');
  await action();
  await quiet(page);
  if (CPU_PROFILE) addProfile(((await session.send('Profiler.stop')) as { profile: CpuProfile }).profile);
  const after = await counters(session);
  const { calls, clicked, changed } = await page.evaluate(() => {
    const b = (window as any).__profile;
    return { calls: b.calls as { start: number; end: number }[], clicked: b.clickAt as number, changed: b.lastMutation as number };
  });
  const lastEnd = Math.max(...calls.map((c) => c.end));
  const ms = (name: string) => (after[name] - before[name]) * 1000;
  return {
    calls: calls.length,
    'first call after click': calls.length ? calls[0].start - clicked : NaN,
    'waiting for host': calls.length ? lastEnd - calls[0].start : 0,
    'last answer to last change': calls.length ? changed - lastEnd : NaN,
    script: ms('ScriptDuration'),
    style: ms('RecalcStyleDuration'),
    layout: ms('LayoutDuration'),
    'all tasks': ms('TaskDuration'),
    nodes: after.Nodes,
  };
}

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'kolvanto-profile-'));
  const configHome = join(work, 'config');
  mkdirSync(configHome);
  try {
    const store = await givenStore({ configHome });
    await givenHousehold(YEARS);
    await store.dispose(true);
    useChromiumWithoutNetworkEvents();
    const app = await openApp({ configHome });
    try {
      const { page } = app;
      await page.addInitScript(PROBE);
      await page.reload();
      await page.getByText('Total de l’argent de la famille').waitFor();
      const session = await page.context().newCDPSession(page);
      await session.send('Performance.enable', { timeDomain: 'threadTicks' });
      if (CPU_PROFILE) {
        await session.send('Profiler.enable');
        await session.send('Profiler.setSamplingInterval', { interval: 100 });
      }
      const nav = (title: string) => page.locator('.nav').getByRole('button', { name: title, exact: true }).click();
      const report = (name: string, samples: Record<string, number>[]) => {
        const keys = Object.keys(samples[0]);
        console.log(`${name}: ${keys.map((key) => `${key} ${median(samples.map((s) => s[key])).toFixed(1)}`).join(', ')}`);
      };
      for (const title of PAGES) {
        const from = title === 'Tableau de bord' ? 'Les membres de la famille' : 'Tableau de bord';
        const samples = [];
        for (let n = 0; n <= RUNS; n++) {
          await nav(from);
          const sample = await profile(page, session, () => nav(title));
          if (n > 0) samples.push(sample);
        }
        report(`${title}: loads`, samples);
        if (title === 'Tendances') {
          const steps = [];
          for (let n = 0; n <= RUNS; n++) {
            const sample = await profile(page, session, () => page.getByRole('button', { name: 'Année précédente' }).click());
            await page.getByRole('button', { name: 'Année suivante' }).click();
            if (n > 0) steps.push(sample);
          }
          report('Tendances: previous year', steps);
        }
        if (CPU_PROFILE) {
          const top = [...ownTime].filter(([name]) => !name.startsWith('(idle)')).sort((a, b) => b[1] - a[1]);
          for (const [name, ms] of top.slice(0, 15)) console.log(`  ${(ms / RUNS).toFixed(2).padStart(7)} ms/load  ${name}`);
          ownTime.clear();
        }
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
