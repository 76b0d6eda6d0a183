// Dashboard, backup and restore on long-lived households, against a real kolvanto-web.
// Prints figures; asserts nothing.
import { rmSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { httpTransport, setTransport } from '../ui/store/gateway';
import { periodSummary } from '../ui/summaries/dashboard';
import { buildBackup, restoreAllTables, restoreBackup } from '../ui/summaries/backup';
import { startWebHost } from '../tests/support/webHost';
import { household, rowCount } from './household';

async function timed<T>(run: () => Promise<T>): Promise<[number, T]> {
  const start = performance.now();
  const result = await run();
  return [performance.now() - start, result];
}

async function median(times: number, run: () => Promise<unknown>): Promise<number> {
  const spans: number[] = [];
  for (let i = 0; i < times; i += 1) spans.push((await timed(run))[0]);
  spans.sort((a, b) => a - b);
  return spans[Math.floor(spans.length / 2)];
}

const ms = (value: number) => `${value.toFixed(1).padStart(8)} ms`;

async function measure(years: number) {
  const host = await startWebHost();
  setTransport(httpTransport(host.origin, host.key));
  try {
    const { data } = household(years, '2025-12');
    const [loadTime] = await timed(() => restoreAllTables(data));
    console.log(`\n${years}-year household: ${rowCount(data)} rows (loaded in ${(loadTime / 1000).toFixed(2)} s)`);

    const periods: [string, string, string][] = [
      ['day', '2025-12-15', '2025-12-15'],
      ['week', '2025-12-15', '2025-12-21'],
      ['month', '2025-12-01', '2025-12-31'],
      ['year', '2025-01-01', '2025-12-31'],
    ];
    for (const [name, from, to] of periods) {
      console.log(`  dashboard ${name.padEnd(6)} ${ms(await median(15, () => periodSummary(1, from, to)))}  (median of 15)`);
    }

    let text = '';
    const backupTime = await median(5, async () => {
      text = (await buildBackup()).text;
    });
    const bytes = new TextEncoder().encode(text);
    console.log(`  backup          ${ms(backupTime)}  (median of 5), file ${(bytes.length / 1024 / 1024).toFixed(2)} MiB (${bytes.length} bytes)`);

    const restoreTime = await median(3, () => restoreBackup(bytes));
    console.log(`  restore         ${ms(restoreTime)}  (median of 3)`);
  } finally {
    await host.stop();
    rmSync(host.configHome, { recursive: true, force: true });
  }
}

for (const years of [10, 20]) await measure(years);
