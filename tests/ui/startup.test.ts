import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { currentMonth } from '../../ui/lib/helpers';
import { loanTotals, saveLoan } from '../../ui/loans/loans';
import { pendingRecurring, saveRecurring } from '../../ui/recurring/recurring';
import { chooseProject, createProject, listProjects } from '../../ui/shell/projects';
import { startupProjects } from '../../ui/shell/startup';
import { periodRange, periodSummary } from '../../ui/summaries/dashboard';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
let projectId: number;

beforeAll(async () => {
  store = await givenStore();
  projectId = chooseProject(await startupProjects());
  await saveRecurring({
    projectId,
    kind: 'expense',
    label: 'Loyer',
    amount: 250000,
    dayOfMonth: 5,
    sourceType: 'monthly_income',
    category: 'Logement',
    nature: 'expense',
    memberId: null,
    bankAccountId: null,
  });
  await saveLoan({ projectId, direction: 'owing', person: 'Rabe', amount: 80000, date: '2025-03-01', dueDate: '', note: '' });
});
afterAll(async () => {
  await store?.dispose();
});

/** A page's modules loaded afresh, as at a new start, talking to the test host; the calls they send are listed. */
async function freshStart(on = store) {
  vi.resetModules();
  const gateway = await import('../../ui/store/gateway');
  const http = gateway.httpTransport(on.host.origin, on.host.key);
  const calls: string[] = [];
  gateway.setTransport((cmd, args) => {
    calls.push(cmd);
    return http(cmd, args);
  });
  return { startup: await import('../../ui/shell/startup'), calls };
}

const REMEMBERED = 'kolvanto.startupProject';

/** The web view's storage, holding the project an earlier start chose (if any). */
function storageHolding(projectId?: number) {
  const items = new Map<string, string>(projectId === undefined ? [] : [[REMEMBERED, String(projectId)]]);
  vi.stubGlobal('localStorage', {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, String(value)),
  });
  return items;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('start-up', () => {
  it.each([
    ['nothing remembered yet (the first project)', undefined],
    ['the project the last start chose', 'chosen'],
  ] as const)('reads the list and all the dashboard first shows in one call behind the load: %s', async (_, remembered) => {
    const memory = storageHolding(remembered ? projectId : undefined);
    const { startup, calls } = await freshStart();
    await startup.beginStartup();
    await startup.firstScreenSettled();
    // The load, then right behind it (without waiting) the list and the first screen together.
    const atStart = ['db_load', 'db_batch'];
    expect(calls).toEqual(atStart);
    expect(memory.get(REMEMBERED)).toBe(String(projectId));

    const { from, to } = periodRange('month');
    const month = currentMonth();
    expect(await startup.takeStartupSummary(projectId, from, to)).toEqual(await periodSummary(projectId, from, to));
    expect(await startup.takeStartupRecurring(projectId, month)).toEqual(await pendingRecurring(projectId, month));
    expect(await startup.takeStartupLoanTotals(projectId)).toEqual({ owedToFamily: 0, owedByFamily: 80000, count: 1 });
    expect(calls).toEqual(atStart);
  });

  it('opens the store and reads the project list, which has its first project already', async () => {
    const { startup, calls } = await freshStart();
    const list = await startup.beginStartup();
    expect(calls.slice(0, 2)).toEqual(['db_load', 'db_batch']);
    expect(list).toEqual(await listProjects());
    expect(list.map((project) => project.name)).toEqual(['Budget principal']);
  });

  it('gives an empty database its first project, made and read again in one call, then reads its first screen', async () => {
    const empty = await givenStore();
    try {
      const memory = storageHolding(projectId);
      const { startup, calls } = await freshStart(empty);
      const list = await startup.beginStartup();
      expect(calls.slice(0, 3)).toEqual(['db_load', 'db_batch', 'db_batch']);
      expect(list.map((project) => project.name)).toEqual(['Budget principal']);
      await startup.firstScreenSettled();
      // What was read with the load came before the project was made: read again.
      expect(calls).toEqual(['db_load', 'db_batch', 'db_batch', 'db_batch']);
      const made = list[0].id;
      expect(memory.get(REMEMBERED)).toBe(String(made));
      expect(await startup.takeStartupLoanTotals(made)).toEqual({ owedToFamily: 0, owedByFamily: 0, count: 0 });
      expect(calls).toHaveLength(4);
    } finally {
      await empty.dispose();
      // givenStore pointed the tests' own calls at the empty store.
      setTransport(httpTransport(store.host.origin, store.host.key));
    }
  });

  it('answers the load’s own text when the store cannot be opened, though the reads left with it', async () => {
    const memory = storageHolding(7);
    vi.resetModules();
    const gateway = await import('../../ui/store/gateway');
    const calls: string[] = [];
    gateway.setTransport(async (cmd, args) => {
      calls.push(cmd);
      if (cmd === 'db_batch') expect((args.statements as { query: string }[]).every(({ query }) => query.startsWith('SELECT'))).toBe(true);
      throw cmd === 'db_load' ? 'base illisible' : 'database not loaded';
    });
    const startup = await import('../../ui/shell/startup');
    await expect(startup.beginStartup()).rejects.toBe('base illisible');
    await startup.firstScreenSettled();
    // Nothing is loaded again nor read one by one, and the memory is left as it was.
    expect(calls).toEqual(['db_load', 'db_batch']);
    expect(startup.takeStartupLoanTotals(7)).toBeUndefined();
    expect(memory.get(REMEMBERED)).toBe('7');
  });

  it('hands each read once, and never to another project or month', async () => {
    const { startup } = await freshStart();
    await startup.beginStartup();
    await startup.firstScreenSettled();
    const { from, to } = periodRange('month');

    expect(startup.takeStartupRecurring(projectId, '2001-01')).toBeUndefined();
    expect(startup.takeStartupRecurring(projectId, currentMonth())).toBeUndefined();
    expect(startup.takeStartupLoanTotals(projectId + 1)).toBeUndefined();
    expect(startup.takeStartupLoanTotals(projectId)).toBeUndefined();
    expect(startup.takeStartupSummary(projectId, from, to)).toBeDefined();
    expect(startup.takeStartupSummary(projectId, from, to)).toBeUndefined();
    expect(await loanTotals(projectId)).toEqual({ owedToFamily: 0, owedByFamily: 80000, count: 1 });
  });

  describe('when the remembered project is no longer start-up’s choice', () => {
    // A fresh file numbers its projects from 1.
    const [first, second, deleted] = [1, 2, 3];
    let other: Awaited<ReturnType<typeof givenStore>>;
    beforeAll(async () => {
      other = await givenStore();
      expect(chooseProject(await startupProjects())).toBe(first);
      expect(await createProject('Vacances')).toBe(second);
      expect(await createProject('Ancien')).toBe(deleted);
      await execute('DELETE FROM projects WHERE id=?', [deleted]);
      await saveLoan({ projectId: first, direction: 'owing', person: 'Rabe', amount: 1000, date: '2025-03-01', dueDate: '', note: '' });
      await saveLoan({ projectId: second, direction: 'owed', person: 'Soa', amount: 2000, date: '2025-03-01', dueDate: '', note: '' });
    });
    afterAll(async () => {
      await other?.dispose();
      setTransport(httpTransport(store.host.origin, store.host.key));
    });

    it.each([
      { change: 'archived since', remembered: first, archived: [first], chosen: second },
      { change: 'deleted since', remembered: deleted, archived: [], chosen: first },
      { change: 'another project now comes first', remembered: second, archived: [], chosen: first },
    ])('$change: reads the first screen again for the project chosen', async ({ remembered, archived, chosen }) => {
      setTransport(httpTransport(other.host.origin, other.host.key));
      await execute('UPDATE projects SET archived=(id IN (SELECT value FROM json_each(?)))', [JSON.stringify(archived)]);
      const memory = storageHolding(remembered);
      const { startup, calls } = await freshStart(other);
      await startup.beginStartup();
      await startup.firstScreenSettled();
      expect(calls).toEqual(['db_load', 'db_batch', 'db_batch']);
      expect(memory.get(REMEMBERED)).toBe(String(chosen));
      const { from, to } = periodRange('month');
      expect(await startup.takeStartupSummary(chosen, from, to)).toEqual(await periodSummary(chosen, from, to));
      expect(await startup.takeStartupLoanTotals(chosen)).toEqual(await loanTotals(chosen));
      expect(calls).toHaveLength(3);
    });
  });
});
