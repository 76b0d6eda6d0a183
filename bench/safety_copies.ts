// The host's safety copies on a household of the given years, against a kolvanto-web of their own:
// making one, the day's copy at start-up, listing them and restoring one. Part of
// bench/backup_restore.sh; prints figures, asserts nothing.
import { rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { httpTransport, listSafetyCopies, makeDailySafetyCopy, makeSafetyCopy, select, setTransport } from '../ui/store/gateway';
import { restoreFromSafetyCopy } from '../ui/ledger/settings';
import { startWebHost } from '../tests/support/webHost';
import { givenHousehold, rowCount } from './household';

async function timed(run: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

async function median(times: number, run: () => Promise<unknown>): Promise<number> {
  const spans: number[] = [];
  for (let i = 0; i < times; i += 1) spans.push(await timed(run));
  spans.sort((a, b) => a - b);
  return spans[Math.floor(spans.length / 2)];
}

const ms = (value: number) => `${value.toFixed(1).padStart(8)} ms`;
const never = async () => false;

export async function safetyCopyFigures(years: number): Promise<void> {
  const host = await startWebHost();
  setTransport(httpTransport(host.origin, host.key));
  try {
    const folder = join(host.configHome, 'mg.kolvanto.Kolvanto');
    const { data } = await givenHousehold(years, '2025-12');
    await select('PRAGMA wal_checkpoint(TRUNCATE)');
    const size = statSync(join(folder, 'budget_familial.db')).size;
    console.log(`\nSafety copies, ${years}-year household: ${rowCount(data)} rows, database file ${(size / 1024 / 1024).toFixed(2)} MiB`);

    const read = () => select('SELECT COUNT(*) count FROM projects');
    console.log(`  a read alone                     ${ms(await median(15, read))}  (median of 15)`);
    // The day's copy, as the shell asks for it after start-up, and the read the page sends next.
    const startup = await median(5, async () => {
      rmSync(join(folder, 'sauvegardes'), { recursive: true, force: true });
      const daily = makeDailySafetyCopy();
      await read();
      await daily;
    });
    console.log(`  day's copy, then a read          ${ms(startup)}  (median of 5: what the first read waits)`);
    console.log(`  day's copy when one exists       ${ms(await median(15, makeDailySafetyCopy))}  (median of 15)`);
    console.log(`  safety copy                      ${ms(await median(5, makeSafetyCopy))}  (median of 5)`);
    console.log(`  list of ten copies               ${ms(await median(15, listSafetyCopies))}  (median of 15)`);
    const restore = await median(3, async () => {
      const [newest] = await listSafetyCopies();
      await restoreFromSafetyCopy(newest.name, never);
    });
    console.log(`  restore of a copy (copy first)   ${ms(restore)}  (median of 3)`);
  } finally {
    await host.stop();
    rmSync(host.configHome, { recursive: true, force: true });
  }
}
