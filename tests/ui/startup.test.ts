import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { currentMonth } from '../../ui/lib/helpers';
import { loanTotals, saveLoan } from '../../ui/loans/loans';
import { pendingRecurring, saveRecurring } from '../../ui/recurring/recurring';
import { chooseProject, listProjects } from '../../ui/shell/projects';
import { startupProjects } from '../../ui/shell/startup';
import { periodRange, periodSummary } from '../../ui/summaries/dashboard';
import { httpTransport, setTransport } from '../../ui/store/gateway';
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

describe('start-up', () => {
  it('reads all the dashboard first shows in one call, once the project list is in', async () => {
    const { startup, calls } = await freshStart();
    await startup.beginStartup();
    await startup.firstScreenSettled();
    // The project list read behind the store's load, without waiting for it, then one call for the first screen.
    const atStart = ['db_load', 'db_select', 'db_batch'];
    expect(calls).toEqual(atStart);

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
    // The first screen's reads may already have left behind the list.
    expect(calls.slice(0, 2)).toEqual(['db_load', 'db_select']);
    expect(list).toEqual(await listProjects());
    expect(list.map((project) => project.name)).toEqual(['Budget principal']);
  });

  it('gives an empty database its first project, made and read again in one call', async () => {
    const empty = await givenStore();
    try {
      const { startup, calls } = await freshStart(empty);
      const list = await startup.beginStartup();
      expect(calls.slice(0, 3)).toEqual(['db_load', 'db_select', 'db_batch']);
      expect(list.map((project) => project.name)).toEqual(['Budget principal']);
    } finally {
      await empty.dispose();
      // givenStore pointed the tests' own calls at the empty store.
      setTransport(httpTransport(store.host.origin, store.host.key));
    }
  });

  it('answers the load’s own text when the store cannot be opened, though the list left with it', async () => {
    vi.resetModules();
    const gateway = await import('../../ui/store/gateway');
    const calls: string[] = [];
    gateway.setTransport(async (cmd) => {
      calls.push(cmd);
      throw cmd === 'db_load' ? 'base illisible' : 'database not loaded';
    });
    const startup = await import('../../ui/shell/startup');
    await expect(startup.beginStartup()).rejects.toBe('base illisible');
    expect(calls).toEqual(['db_load', 'db_select']);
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
});
