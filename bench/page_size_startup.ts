// Embedded page size (raw and Brotli at quality 11, per file) and the time from starting
// kolvanto-web to the dashboard drawn in Chromium.
// Run: npx vite-node bench/page_size_startup.ts   (after scripts/build.sh)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { brotliCompressSync, constants } from 'node:zlib';
import { launchChromium } from '../tests/support/browser';
import { startWebHost } from '../tests/support/webHost';
import { useChromiumWithoutNetworkEvents } from './chromium';

const RUNS = Number(process.env.RUNS ?? 7);

function pageFolder(): string {
  const built = resolve(process.env.KOLVANTO_UI_DIST ?? 'build/ui-dist');
  if (existsSync(join(built, 'index.html'))) return built;
  const fresh = mkdtempSync(join(tmpdir(), 'kolvanto-page-'));
  execFileSync('npx', ['vite', 'build', '--logLevel', 'silent'], { env: { ...process.env, KOLVANTO_UI_OUT: fresh }, stdio: 'inherit' });
  return fresh;
}

function filesUnder(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

function printSizes(folder: string) {
  console.log(`Embedded page files (${folder})`);
  console.log(`${'file'.padEnd(40)} ${'raw B'.padStart(9)} ${'brotli B'.padStart(9)} ${'ratio'.padStart(6)}`);
  let raw = 0;
  let packed = 0;
  for (const path of filesUnder(folder).sort()) {
    const bytes = readFileSync(path);
    const compressed = brotliCompressSync(bytes, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    });
    raw += bytes.length;
    packed += compressed.length;
    const ratio = bytes.length ? ((100 * compressed.length) / bytes.length).toFixed(1) : '-';
    console.log(`${relative(folder, path).padEnd(40)} ${String(bytes.length).padStart(9)} ${String(compressed.length).padStart(9)} ${`${ratio}%`.padStart(6)}`);
  }
  console.log(`${'total'.padEnd(40)} ${String(raw).padStart(9)} ${String(packed).padStart(9)} ${`${((100 * packed) / raw).toFixed(1)}%`.padStart(6)}`);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function timeStartups() {
  useChromiumWithoutNetworkEvents();
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const first: number[] = [];
  const later: number[] = [];
  try {
    for (let run = 0; run < RUNS; run++) {
      const configHome = mkdtempSync(join(tmpdir(), 'kolvanto-bench-'));
      try {
        // A fresh folder: the first start creates and migrates the database; the second finds it ready.
        for (const times of [first, later]) {
          const page = await context.newPage();
          const started = performance.now();
          const host = await startWebHost({ configHome });
          await page.goto(host.address);
          await page.getByRole('heading', { level: 2, name: 'Tableau de bord', exact: true }).waitFor();
          times.push(performance.now() - started);
          await page.close();
          await host.stop();
        }
      } finally {
        rmSync(configHome, { recursive: true, force: true });
      }
    }
  } finally {
    await browser.close();
  }
  const line = (label: string, values: number[]) =>
    console.log(
      `${label.padEnd(44)} median ${median(values).toFixed(0).padStart(5)} ms   min ${Math.min(...values).toFixed(0).padStart(5)} ms   max ${Math.max(...values).toFixed(0).padStart(5)} ms`,
    );
  console.log(`\nkolvanto-web start to dashboard drawn in Chromium (${RUNS} runs, browser already running)`);
  line('first start (creates and migrates the file)', first);
  line('later start (database already there)', later);
}

printSizes(pageFolder());
await timeStartups();
