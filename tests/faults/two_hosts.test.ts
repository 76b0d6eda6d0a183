// Two copies of the program on the same file: SQLite's lock and the 5-second busy timeout keep
// them apart; neither corrupts the file.
import { rmSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Transport } from '../../ui/store/gateway';
import type { WebHost } from '../support/webHost';
import { bridgeOf, CONNECTION, databaseFile, fileProblems, killHost, newConfigHome, sameFolderHost, sqliteRows } from './support';

describe('two copies of the program on one file', () => {
  const configHome = newConfigHome('two');
  let first: WebHost;
  let second: WebHost;
  let one: Transport;
  let two: Transport;

  const run = (bridge: Transport, query: string, values: unknown[] = []) => bridge('db_execute', { db: CONNECTION, query, values });
  const projectNames = async (bridge: Transport) =>
    ((await bridge('db_select', { db: CONNECTION, query: 'SELECT name FROM projects ORDER BY id', values: [] })) as { name: string }[]).map(
      (row) => row.name,
    );
  /** Resolves with how long the promise took and how it ended. */
  const timed = async (work: Promise<unknown>) => {
    const started = Date.now();
    const outcome = await work.then(
      () => 'ok',
      (error) => String(error),
    );
    return { outcome, waited: Date.now() - started };
  };

  beforeAll(async () => {
    first = await sameFolderHost(configHome);
    second = await sameFolderHost(configHome);
    one = bridgeOf(first);
    two = bridgeOf(second);
    expect(await one('db_load', { db: CONNECTION })).toBe(CONNECTION);
    expect(await two('db_load', { db: CONNECTION })).toBe(CONNECTION);
  });

  afterAll(async () => {
    await killHost(first);
    await killHost(second);
    rmSync(configHome, { recursive: true, force: true });
  });

  it('interleaves the writes of both and each sees the other’s', async () => {
    // Each copy writes as a page does, one statement after another; the two copies at once.
    const writes = async (bridge: Transport, who: string) => {
      for (let i = 0; i < 60; i += 1) await run(bridge, 'INSERT INTO projects(name) VALUES(?)', [`${who} ${i}`]);
    };
    await Promise.all([writes(one, 'Premier'), writes(two, 'Second')]);
    const seenByOne = await projectNames(one);
    expect(seenByOne).toHaveLength(120);
    expect(await projectNames(two)).toEqual(seenByOne);
    expect(seenByOne.filter((name) => name.startsWith('Premier'))).toEqual(Array.from({ length: 60 }, (_, i) => `Premier ${i}`));
  });

  it('makes a write wait while the other copy holds the lock for about a second, then runs it', async () => {
    await run(one, 'BEGIN IMMEDIATE');
    await run(one, "INSERT INTO projects(name) VALUES('Tenu')");
    const waiting = timed(run(two, "INSERT INTO projects(name) VALUES('Patient')"));
    await new Promise((done) => setTimeout(done, 1000));
    await run(one, 'COMMIT');
    const { outcome, waited } = await waiting;
    expect(outcome).toBe('ok');
    expect(waited).toBeGreaterThanOrEqual(900);
    expect((await projectNames(one)).slice(-2)).toEqual(['Tenu', 'Patient']);
  });

  it('refuses a write with the database’s text when the lock is held past the busy timeout', async () => {
    await run(one, 'BEGIN IMMEDIATE');
    const refused = await timed(run(two, "INSERT INTO projects(name) VALUES('Trop tard')"));
    // Reading is not blocked: the write-ahead log serves the committed state.
    expect(await projectNames(two)).toHaveLength(122);
    await run(one, 'COMMIT');
    expect(refused.outcome).toBe('error returned from database: (code: 5) database is locked');
    expect(refused.waited).toBeGreaterThanOrEqual(4900);
    // The lock is gone: the next write of the second copy goes through.
    await run(two, "INSERT INTO projects(name) VALUES('Enfin')");
    expect(await projectNames(one)).toContain('Enfin');
    expect(await projectNames(one)).not.toContain('Trop tard');
  });

  it('leaves a sound file', async () => {
    await killHost(first);
    await killHost(second);
    expect(fileProblems(databaseFile(configHome))).toEqual([]);
    expect(sqliteRows(databaseFile(configHome), 'SELECT COUNT(*) n FROM projects')[0].n).toBe(123);
  });
});
