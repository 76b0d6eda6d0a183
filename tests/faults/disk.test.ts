// A full disk and a read-only folder under the data folder: a write that cannot be made reaches
// the page as the database's text, the earlier data stays whole, and writing works again once
// the room or the permission is back. The folder is a 2 MB tmpfs; remounting it read-only
// gives a real read-only folder (root passes over file permissions). Where mounting is not
// allowed the cases say so and are skipped.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, readdirSync, rmSync, statSync, truncateSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { listSafetyCopies, makeDailySafetyCopy, makeSafetyCopy, select, setTransport } from '../../ui/store/gateway';
import { restoreFromSafetyCopy } from '../../ui/ledger/settings';
import { dailyCopyFailedText, safetyCopyProblem } from '../../ui/shell/safetyCopies';
import { createIncome, type IncomeInput } from '../../ui/ledger/income';
import { listProjects } from '../../ui/shell/projects';
import { startupProjects } from '../../ui/shell/startup';
import type { WebHost } from '../support/webHost';
import { bridgeOf, databaseFile, fileProblems, killHost, newConfigHome, sameFolderHost, sqliteRows } from './support';

/** The extended result code of a database refusal. */
function refusalCode(text: string): number {
  const match = /^error returned from database: \(code: (\d+)\) \S/.exec(text);
  if (!match) throw new Error(`not a database refusal: ${text}`);
  return Number(match[1]);
}
const primary = (code: number) => code & 0xff;
const SQLITE_IOERR = 10;
const SQLITE_FULL = 13;

function tryMount(folder: string, options: string): string | undefined {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', folder], { stdio: 'pipe' });
    return undefined;
  } catch (error) {
    return String((error as { stderr?: Buffer }).stderr ?? error).trim() || String(error);
  }
}

/** Writes a filler file until the file system has no room left; answers its path. */
function fillUp(folder: string): string {
  const filler = join(folder, 'filler');
  const chunk = Buffer.alloc(64 * 1024, 0x61);
  const fd = openSync(filler, 'w');
  try {
    for (let size = chunk.length; size >= 1; size = Math.floor(size / 2)) {
      for (;;) {
        try {
          writeSync(fd, chunk, 0, size);
        } catch (error) {
          if ((error as NodeJS.ErrnoException).code === 'ENOSPC') break;
          throw error;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return filler;
}

describe('a data folder without room or write permission', () => {
  const configHome = newConfigHome('disk');
  let refusedMount: string | undefined;
  let host: WebHost | undefined;
  let projectId = 0;
  let serial = 0;

  const income = (note = ''): IncomeInput => ({
    projectId,
    date: '2025-04-10',
    sourceType: 'other',
    label: `Revenu ${++serial}`,
    amount: 1000 * serial,
    note,
  });
  const incomes = () => select<{ label: string; amount: number }>('SELECT label,amount FROM income_sources ORDER BY id');
  const skipWithoutMount = (context: { skip: (note?: string) => void }) => {
    if (!refusedMount) return;
    console.warn(`SKIPPED: a tmpfs cannot be mounted on this machine (${refusedMount}); the full-disk and read-only cases did not run`);
    context.skip(`mount refused: ${refusedMount}`);
  };

  beforeAll(async () => {
    refusedMount = tryMount(configHome, 'size=2m,mode=0755');
    if (refusedMount) return;
    host = await sameFolderHost(configHome);
    setTransport(bridgeOf(host));
    await startupProjects();
    projectId = (await listProjects())[0].id;
    for (let i = 0; i < 5; i += 1) await createIncome(income());
  });

  afterAll(async () => {
    if (host) await killHost(host);
    if (!refusedMount) {
      try {
        execFileSync('umount', [configHome]);
      } catch {
        // already unmounted by a failed case; the folder is removed below either way
      }
    }
    rmSync(configHome, { recursive: true, force: true });
  });

  it('reports a write refused for lack of room and takes the next one once room is back', async (context) => {
    skipWithoutMount(context);
    const before = await incomes();
    const filler = fillUp(configHome);

    // A page write that needs new room in the log: an income with a long note.
    const refused = await createIncome(income('x'.repeat(256 * 1024))).then(
      () => 'written',
      (error) => String(error),
    );
    expect(refused).not.toBe('written');
    console.log(`full disk: ${refused}`);
    expect([SQLITE_FULL, SQLITE_IOERR]).toContain(primary(refusalCode(refused)));

    // Nothing was lost and the file is sound, as the host sees it.
    expect(await incomes()).toEqual(before);
    expect(await select('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);

    rmSync(filler);
    const again = income('x'.repeat(256 * 1024));
    await createIncome(again);
    expect(await incomes()).toEqual([...before, { label: again.label, amount: again.amount }]);
  });

  it('refuses to open a read-only folder with the database’s text, and writes once it is writable again', async (context) => {
    skipWithoutMount(context);
    const before = await incomes();
    // The kernel will not make a folder read-only while a file in it is open for writing, so
    // the folder becomes read-only between two runs of the program, as it would on a real disk.
    await killHost(host!);
    execFileSync('mount', ['-o', 'remount,ro', configHome]);
    let refused: string;
    let stillThere: string[];
    try {
      host = await sameFolderHost(configHome);
      setTransport(bridgeOf(host));
      refused = await createIncome(income()).then(
        () => 'written',
        (error) => String(error),
      );
      stillThere = sqliteRows(databaseFile(configHome), 'SELECT label FROM income_sources ORDER BY id').map((row) => String(row.label));
    } finally {
      execFileSync('mount', ['-o', 'remount,rw', configHome]);
    }
    expect(refused).toBe('error returned from database: (code: 8) attempt to write a readonly database');
    expect(stillThere).toEqual(before.map((row) => row.label));

    // The page's next call loads again; now it opens for writing.
    const next = income();
    await createIncome(next);
    expect(await incomes()).toEqual([...before, { label: next.label, amount: next.amount }]);
    await killHost(host);
    host = undefined;
    expect(fileProblems(databaseFile(configHome))).toEqual([]);
  });
});

// The host's safety copies where they cannot be written: each failure is told in the
// household's words, leaves no half copy behind, and the user's work goes on.
describe('safety copies without room or write permission', () => {
  const configHome = newConfigHome('copies');
  const dataFolder = join(configHome, 'mg.kolvanto.Kolvanto');
  const copiesFolder = join(dataFolder, 'sauvegardes');
  let refusedMount: string | undefined;
  let host: WebHost | undefined;
  let projectId = 0;
  let serial = 0;

  const income = (note = ''): IncomeInput => ({
    projectId,
    date: '2025-05-10',
    sourceType: 'other',
    label: `Entrée ${++serial}`,
    amount: 500 * serial,
    note,
  });
  const labels = async () => (await select<{ label: string }>('SELECT label FROM income_sources ORDER BY id')).map((row) => row.label);
  const answer = (yes: boolean, asked: string[]) => async (question: string) => (asked.push(question), yes);
  const skipWithoutMount = (context: { skip: (note?: string) => void }) => {
    if (!refusedMount) return;
    console.warn(`SKIPPED: a tmpfs cannot be mounted on this machine (${refusedMount}); the safety-copy cases did not run`);
    context.skip(`mount refused: ${refusedMount}`);
  };

  beforeAll(async () => {
    refusedMount = tryMount(configHome, 'size=4m,mode=0755');
    if (refusedMount) return;
    host = await sameFolderHost(configHome);
    setTransport(bridgeOf(host));
    await startupProjects();
    projectId = (await listProjects())[0].id;
    for (let i = 0; i < 3; i += 1) await createIncome(income());
  });

  afterAll(async () => {
    if (host) await killHost(host);
    if (!refusedMount) {
      for (const folder of [copiesFolder, configHome]) {
        try {
          execFileSync('umount', [folder], { stdio: 'pipe' });
        } catch {
          // not mounted, or unmounted already
        }
      }
    }
    rmSync(configHome, { recursive: true, force: true });
  });

  it('a full disk refuses the copy, keeps the work going, and a restore asks whether to go on without one', async (context) => {
    skipWithoutMount(context);
    const small = await makeSafetyCopy();
    const atCopy = await labels();
    // The database grows well past the room that will be left, so no copy of it fits.
    for (let i = 0; i < 4; i += 1) await createIncome(income('x'.repeat(256 * 1024)));
    const full = await labels();
    const filler = fillUp(configHome);
    truncateSync(filler, Math.max(0, statSync(filler).size - 512 * 1024));

    const refused = await makeSafetyCopy().then(
      () => 'made',
      (error) => String(error),
    );
    console.log(`copy on a full disk: ${refused}`);
    expect(safetyCopyProblem(refused)).toBe('le disque est plein');
    expect(readdirSync(copiesFolder)).toEqual([small.name]);
    // The work goes on: a small income is still written.
    await createIncome(income());
    const afterWork = await labels();
    expect(afterWork).toEqual([...full, `Entrée ${serial}`]);

    const asked: string[] = [];
    expect(await restoreFromSafetyCopy(small.name, answer(false, asked))).toBe(false);
    expect(asked).toEqual([
      'La copie de sécurité n’a pas pu être faite : le disque est plein. Restaurer quand même, sans copie de sécurité ?',
    ]);
    expect(await labels()).toEqual(afterWork);

    expect(await restoreFromSafetyCopy(small.name, answer(true, asked))).toBe(true);
    expect(await labels()).toEqual(atCopy);
    expect(await select('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);
    expect((await listSafetyCopies()).map((copy) => copy.name)).toEqual([small.name]);
    rmSync(filler);
  });

  it('a read-only copies folder refuses the day’s copy and nothing else', async (context) => {
    skipWithoutMount(context);
    rmSync(copiesFolder, { recursive: true, force: true });
    mkdirSync(copiesFolder, { mode: 0o700 });
    const mounted = tryMount(copiesFolder, 'size=1m,mode=0700,ro');
    if (mounted) context.skip(`mount refused: ${mounted}`);
    const refused = await makeDailySafetyCopy().then(
      () => 'made',
      (error) => String(error),
    );
    console.log(`copy into a read-only folder: ${refused}`);
    expect(dailyCopyFailedText(refused)).toBe(
      'La copie de sécurité du jour n’a pas pu être faite : le dossier des copies de sécurité n’accepte pas d’écriture. Vos données ne sont pas touchées et vous pouvez continuer à travailler.',
    );
    const before = await labels();
    await createIncome(income());
    expect(await labels()).toEqual([...before, `Entrée ${serial}`]);
    expect(await listSafetyCopies()).toEqual([]);
    execFileSync('umount', [copiesFolder]);
    expect((await makeDailySafetyCopy())?.name).toMatch(/^budget_familial-/);
  });
});
