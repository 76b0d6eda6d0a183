import { beforeEach, describe, expect, it } from 'vitest';
import { READ_CANCELLED, select, setTransport } from '../../ui/store/gateway';
import { issueLoad, type LoadReceiver } from '../../ui/shell/pageLoad';

/** A promise the test settles when it chooses, as a slow host would answer. */
function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** What a load handed on, in order. */
function receiver<T>() {
  const heard: string[] = [];
  const handlers: LoadReceiver<T> = {
    arrived: (key, value) => heard.push(`${String(key)}=${JSON.stringify(value)}`),
    failed: (error) => heard.push(`failed: ${String(error)}`),
  };
  return { heard, handlers };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('a page load', () => {
  it('hands each result on as it arrives, in the order they arrive', async () => {
    const first = later<number>();
    const second = later<string>();
    const { heard, handlers } = receiver<{ count: number; name: string }>();
    issueLoad({ count: () => first.promise, name: () => second.promise }, handlers);
    second.resolve('Maison');
    await settle();
    expect(heard).toEqual(['name="Maison"']);
    first.resolve(3);
    await settle();
    expect(heard).toEqual(['name="Maison"', 'count=3']);
  });

  it('drops the late results and failures of a load a newer one superseded', async () => {
    const old = later<string>();
    const oldFailing = later<string>();
    const fresh = later<string>();
    const { heard, handlers } = receiver<{ month: string; other: string }>();
    const stop = issueLoad({ month: () => old.promise, other: () => oldFailing.promise }, handlers);
    stop();
    issueLoad({ month: () => fresh.promise, other: undefined }, handlers);
    fresh.resolve('2026-12');
    old.resolve('2026-11');
    oldFailing.reject('error returned from database: (code: 5) database is locked');
    await settle();
    expect(heard).toEqual(['month="2026-12"']);
  });

  it('drops what arrives after its page has gone', async () => {
    const read = later<number>();
    const { heard, handlers } = receiver<{ total: number }>();
    const stop = issueLoad({ total: () => read.promise }, handlers);
    stop();
    read.resolve(250000);
    await settle();
    expect(heard).toEqual([]);
  });

  it.each([
    ['rejects', () => Promise.reject('error returned from database: (code: 1) no such table: banks')],
    [
      'throws before it reads',
      () => {
        throw 'error returned from database: (code: 1) no such table: banks';
      },
    ],
  ])('hands on the failure of a read that %s, and the other reads still arrive', async (_, failing) => {
    const { heard, handlers } = receiver<{ banks: string; months: number }>();
    issueLoad({ banks: failing, months: () => Promise.resolve(12) }, handlers);
    await settle();
    expect(heard.sort()).toEqual(['failed: error returned from database: (code: 1) no such table: banks', 'months=12']);
  });

  it.each([
    ['answered', (read: ReturnType<typeof later<number>>) => read.resolve(2), 'total'],
    ['failed', (read: ReturnType<typeof later<number>>) => read.reject(new Error('no such table: banks')), 'failed'],
  ])('says it is over once, after its last read has %s', async (_, end, lastHeard) => {
    const first = later<number>();
    const last = later<number>();
    const heard: string[] = [];
    issueLoad(
      { count: () => first.promise, total: () => last.promise },
      { arrived: (key) => heard.push(String(key)), failed: () => heard.push('failed'), settled: () => heard.push('over') },
    );
    first.resolve(1);
    await settle();
    expect(heard).toEqual(['count']);
    end(last);
    await settle();
    expect(heard).toEqual(['count', lastHeard, 'over']);
  });

  it('says at once that a load without reads is over', () => {
    let over = 0;
    issueLoad({ members: undefined }, { arrived: () => {}, failed: () => {}, settled: () => (over += 1) });
    expect(over).toBe(1);
  });

  it('leaves out a read the page does not need now', async () => {
    const { heard, handlers } = receiver<{ budgets: number; members: number }>();
    issueLoad({ budgets: () => Promise.resolve(1), members: undefined }, handlers);
    await settle();
    expect(heard).toEqual(['budgets=1']);
  });
});

describe('the reads of a page load', () => {
  let calls: string[];
  beforeEach(() => {
    calls = [];
    setTransport(async (cmd, args) => {
      calls.push(cmd);
      if (cmd === 'db_load') return 'sqlite:test';
      if (cmd === 'db_batch') return (args.statements as unknown[]).map((_, i) => ({ rows: [{ n: i }], rowsAffected: 0, lastInsertId: 0 }));
      return [{ n: 'alone' }];
    });
  });

  it('leave together, as one round trip, and each answers with its own rows', async () => {
    const { heard, handlers } = receiver<{ a: unknown[]; b: unknown[]; c: unknown[] }>();
    issueLoad({ a: () => select('SELECT 1'), b: () => select('SELECT 2'), c: () => select('SELECT 3') }, handlers);
    await expect.poll(() => heard.length).toBe(3);
    expect(calls).toEqual(['db_load', 'db_batch']);
    expect(heard).toEqual(['a=[{"n":0}]', 'b=[{"n":1}]', 'c=[{"n":2}]']);
  });
});

describe('a superseded page load', () => {
  it('tells the host to stop its unanswered reads, and their cancellation reaches no one', async () => {
    const sent: [string, Record<string, unknown>][] = [];
    const batch = later<unknown>();
    setTransport(async (cmd, args) => {
      sent.push([cmd, args]);
      if (cmd === 'db_load') return 'sqlite:test';
      if (cmd === 'db_cancel') batch.reject(READ_CANCELLED);
      return batch.promise;
    });
    const { heard, handlers } = receiver<{ a: unknown[]; b: unknown[] }>();
    const stop = issueLoad({ a: () => select('SELECT 1'), b: () => select('SELECT 2') }, handlers);
    await expect.poll(() => sent.map(([cmd]) => cmd)).toEqual(['db_load', 'db_batch']);
    stop();
    await expect.poll(() => sent.map(([cmd]) => cmd)).toEqual(['db_load', 'db_batch', 'db_cancel']);
    expect(sent[2][1].tag).toBe(sent[1][1].cancel);
    expect(String(sent[2][1].tag)).toMatch(/^load-[0-9a-f]{24}$/);
    await settle();
    expect(heard).toEqual([]);
  });

  it('sends no cancel once every read has answered', async () => {
    const sent: string[] = [];
    setTransport(async (cmd, args) => {
      sent.push(cmd);
      if (cmd === 'db_load') return 'sqlite:test';
      return (args.statements as unknown[]).map(() => ({ rows: [], rowsAffected: 0, lastInsertId: 0 }));
    });
    const { heard, handlers } = receiver<{ a: unknown[]; b: unknown[] }>();
    const stop = issueLoad({ a: () => select('SELECT 1'), b: () => select('SELECT 2') }, handlers);
    await expect.poll(() => heard.length).toBe(2);
    stop();
    await settle();
    expect(sent).toEqual(['db_load', 'db_batch']);
  });
});
