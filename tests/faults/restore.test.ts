// A large restore cut short: the host killed at points along the restore, and another page of
// the browser edition loading while it runs. After each, the file holds either all of the
// earlier content or all of the restored one, table by table.
import { cpSync, rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, setTransport, type Transport } from '../../ui/store/gateway';
import { createIncome } from '../../ui/ledger/income';
import { saveExpense } from '../../ui/ledger/expenses';
import { saveBudget } from '../../ui/ledger/budgets';
import { createBankWithAccount, listBankAccounts } from '../../ui/ledger/banks';
import { listProjects } from '../../ui/shell/projects';
import { startupProjects } from '../../ui/shell/startup';
import {
  exportAllTables,
  MAX_ROWS_PER_INSERT,
  MAX_VALUES_PER_INSERT,
  prepareRestore,
  restoreBackup,
  type BackupData,
} from '../../ui/summaries/backup';
import type { WebHost } from '../support/webHost';
import {
  bridgeOf,
  CONNECTION,
  crashImage,
  databaseFile,
  faultSeed,
  fileProblems,
  killHost,
  matchSnapshot,
  newConfigHome,
  sameFolderHost,
  seededRandom,
  snapshot,
  type Snapshot,
} from './support';

const seed = faultSeed(4302);
const folders: string[] = [];
const hosts: WebHost[] = [];
/** A host on the folder, killed at the end whatever happened. */
async function hostOn(configHome: string): Promise<WebHost> {
  const host = await sameFolderHost(configHome);
  hosts.push(host);
  return host;
}
const folder = (tag: string) => {
  const made = newConfigHome(tag);
  folders.push(made);
  return made;
};

/** The earlier content: a small household written through the pages' own operations. */
async function givenEarlierHousehold(): Promise<void> {
  await startupProjects();
  const projectId = (await listProjects())[0].id;
  await createBankWithAccount({
    projectId,
    name: 'BOA',
    institutionType: 'bank',
    accountNumber: 'B-7',
    holder: 'Hery',
    openingBalance: 250000,
  });
  const [account] = await listBankAccounts(projectId);
  for (let i = 1; i <= 12; i += 1) {
    await createIncome({
      projectId,
      date: `2025-0${(i % 9) + 1}-05`,
      sourceType: 'monthly_income',
      label: `Salaire ${i}`,
      amount: 400000 + i,
      note: '',
    });
    await saveExpense({
      projectId,
      date: `2025-0${(i % 9) + 1}-09`,
      budgetId: null,
      nature: i % 3 ? 'expense' : 'saving',
      label: `Dépense ${i}`,
      amount: 1000 * i,
      note: '',
      bankAccountId: i % 3 ? null : account.id,
      memberId: null,
      details: [{ label: 'Riz', amount: 10 * i }],
    });
    await saveBudget({
      projectId,
      month: `2025-0${(i % 9) + 1}`,
      category: `Poste ${i}`,
      nature: 'expense',
      plannedAmount: 5000 * i,
      alertPercent: 80,
      savingsAccountId: null,
      note: '',
      details: [{ label: 'a', planned_amount: i }],
    });
  }
}

/** The content to restore: a long household history made in bulk on a host of its own. */
async function givenLargeHousehold(): Promise<void> {
  const bulk = (sql: string, count: number) =>
    execute(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) ${sql}`, [count]);
  await execute("INSERT INTO projects(id,name,description) VALUES(1,'Famille Rakoto','Dix ans de comptes'),(2,'Tante Soa','')");
  await execute("INSERT INTO banks(id,project_id,name,institution_type) VALUES(1,1,'BNI','bank'),(2,2,'MVola','mobile_money')");
  await execute(
    "INSERT INTO bank_accounts(id,bank_id,account_number,holder,opening_balance) VALUES(1,1,'001','Rakoto',1000000),(2,2,'034','Soa',0)",
  );
  await bulk(
    "INSERT INTO income_sources(project_id,date,source_type,label,amount,note) SELECT 1+i%2, date('2015-01-01','+'||(i%3650)||' days'), 'monthly_income', 'Revenu '||i, 1000+i, 'note '||i FROM n",
    8000,
  );
  await bulk(
    "INSERT INTO budget_items(project_id,month,category,nature,planned_amount,alert_percent,note) SELECT 1+i%2, strftime('%Y-%m','2015-01-01','+'||(i%120)||' months'), 'Catégorie '||i, 'expense', 100*i, 80, '' FROM n",
    1000,
  );
  await bulk("INSERT INTO budget_details(budget_id,label,planned_amount,position) SELECT 1+i%1000, 'Détail '||i, i, i/1000 FROM n", 3000);
  await bulk(
    "INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id) SELECT 1+i%2, date('2015-01-01','+'||(i%3650)||' days'), CASE WHEN i%4=0 THEN 1+i%1000 END, CASE WHEN i%5=0 THEN 'saving' ELSE 'expense' END, 'Dépense '||i, 10+i, '', CASE WHEN i%5=0 THEN 1+i%2 END FROM n",
    6000,
  );
  await bulk("INSERT INTO expense_details(expense_id,label,amount,position) SELECT 1+i%6000, 'Ligne '||i, i%100, i/6000 FROM n", 6000);
  await execute(
    "INSERT INTO bank_transactions(bank_account_id,date,type,amount,description,linked_expense_id) SELECT bank_account_id,date,'deposit',amount,label,id FROM actual_expenses WHERE nature='saving'",
  );
}

/** How many INSERT calls a restore of this data sends (consecutive rows with the same columns share one). */
function plannedInsertBatches(data: BackupData): number {
  let batches = 0;
  for (const rows of Object.values(data)) {
    let key = '';
    let inBatch = 0;
    for (const row of rows) {
      const names = Object.keys(row);
      const limit = Math.min(MAX_ROWS_PER_INSERT, Math.floor(MAX_VALUES_PER_INSERT / names.length));
      if (names.join() !== key || inBatch >= limit) {
        batches += 1;
        key = names.join();
        inBatch = 0;
      }
      inBatch += 1;
    }
  }
  return batches;
}

/**
 * A bridge that lets a test act just before a call is sent or just after its answer. A call is
 * named by its statement, or else by its command: the unit's ends (db_unit_begin, db_unit_end),
 * its deletions with the indexes dropped, sent together (the first db_batch), and the indexes
 * made again (the second).
 */
function watchedBridge(inner: Transport, watch: (query: string, stage: 'before' | 'after') => Promise<void> | void): Transport {
  return async (cmd, args) => {
    // A call of a file the host reads is an insert batch too; one past the last writes nothing.
    const query = typeof args.query === 'string' ? args.query : cmd === 'db_execute_staged' ? READ_BY_HOST : cmd;
    await watch(query, 'before');
    const answer = await inner(cmd, args);
    await watch(query === READ_BY_HOST && answer === null ? 'db_execute_staged past the last' : query, 'after');
    return answer;
  };
}

const READ_BY_HOST = 'INSERT INTO (a call of a file the host reads)';

describe(`a restore cut short (seed ${seed})`, () => {
  let earlierFolder: string;
  let earlier: Snapshot;
  let restored: Snapshot;
  let backupBytes: Uint8Array;
  let data: BackupData;
  let insertBatches = 0;

  beforeAll(async () => {
    earlierFolder = folder('earlier');
    let host = await hostOn(earlierFolder);
    setTransport(bridgeOf(host));
    await givenEarlierHousehold();
    await host.stop();
    earlier = snapshot(databaseFile(earlierFolder));

    const largeFolder = folder('large');
    host = await hostOn(largeFolder);
    setTransport(bridgeOf(host));
    await givenLargeHousehold();
    data = await exportAllTables();
    await host.stop();
    restored = snapshot(databaseFile(largeFolder));
    backupBytes = new TextEncoder().encode(
      JSON.stringify({ application: 'Kolvanto', version: 3, exportedAt: new Date().toISOString(), data }),
    );
    insertBatches = plannedInsertBatches(data);
  }, 120000);

  afterAll(async () => {
    for (const host of hosts) await killHost(host);
    for (const made of folders) rmSync(made, { recursive: true, force: true });
  });

  /** A copy of the earlier database with a host on it. */
  async function hostOnEarlierContent(tag: string): Promise<WebHost> {
    const home = folder(tag);
    cpSync(earlierFolder, home, { recursive: true });
    return hostOn(home);
  }

  function contentOf(host: WebHost, tag: string): string {
    const image = crashImage(databaseFile(host.configHome), tag);
    try {
      expect(fileProblems(image)).toEqual([]);
      return matchSnapshot(snapshot(image), { earlier, restored });
    } finally {
      rmSync(dirname(image), { recursive: true, force: true });
    }
  }

  it.each([
    ['the host', true],
    ['the page', false],
  ])('restores the large household whole when nothing interrupts it, the file read by %s', async (reader, byHost) => {
    const host = await hostOnEarlierContent(`whole-${reader}`);
    setTransport(bridgeOf(host));
    let inserts = 0;
    setTransport(watchedBridge(bridgeOf(host), (query, stage) => void (stage === 'after' && /^INSERT INTO/.test(query) && (inserts += 1))));
    await restoreBackup(prepareRestore(backupBytes, byHost));
    await killHost(host); // everything is committed; a stop would wait on idle connections
    expect(contentOf(host, `whole-${reader}`)).toBe('restored');
    expect(inserts).toBe(insertBatches);
  });

  // Each point names the statement at which the host dies and whether it dies just before it
  // is sent or just after its answer arrived. "COMMIT before" sends COMMIT and kills at once.
  type Point = { label: string; query: RegExp; nth: number; share?: number; stage: 'before' | 'after'; expected: string[] };
  // Where along the inserts, as a share of them; the number of batches is known once the data is.
  const insertPoint = (share: number): Point => ({
    label: `after ${Math.round(share * 100)}% of the insert batches`,
    query: /^INSERT INTO/,
    nth: 0,
    share,
    stage: 'after',
    expected: ['earlier'],
  });
  const random = seededRandom(seed);
  const points: Point[] = [
    { label: 'after the unit began (foreign keys off, BEGIN)', query: /^db_unit_begin$/, nth: 1, stage: 'after', expected: ['earlier'] },
    { label: 'while the deletions are on their way', query: /^db_batch$/, nth: 1, stage: 'before', expected: ['earlier'] },
    { label: 'after the deletions', query: /^db_batch$/, nth: 1, stage: 'after', expected: ['earlier'] },
    insertPoint(0),
    insertPoint(random.int(5, 35) / 100),
    insertPoint(random.int(36, 70) / 100),
    insertPoint(random.int(71, 99) / 100),
    insertPoint(1),
    {
      label: 'while an insert batch is on its way',
      query: /^INSERT INTO/,
      nth: 0,
      share: random.int(10, 90) / 100,
      stage: 'before',
      expected: ['earlier'],
    },
    { label: 'after the indexes were made again', query: /^db_batch$/, nth: 2, stage: 'after', expected: ['earlier'] },
    { label: 'after foreign_key_check', query: /^PRAGMA foreign_key_check/, nth: 1, stage: 'after', expected: ['earlier'] },
    {
      label: 'while the unit’s end (COMMIT, foreign keys on) is on its way',
      query: /^db_unit_end$/,
      nth: 1,
      stage: 'before',
      expected: ['earlier', 'restored'],
    },
    { label: 'after the unit ended', query: /^db_unit_end$/, nth: 1, stage: 'after', expected: ['restored'] },
  ];

  it.each(points)('a kill $label leaves one whole content', async (point) => {
    const tag = point.label.replace(/\W+/g, '-');
    // Shares of the insert batches become the batch's number.
    const nth = point.share === undefined ? point.nth : Math.max(1, Math.round(point.share * insertBatches));
    const host = await hostOnEarlierContent(tag);
    const inner = bridgeOf(host);
    let seen = 0;
    let killed: Promise<void> | undefined;
    setTransport(
      watchedBridge(inner, async (query, stage) => {
        if (killed) throw 'host killed';
        if (stage !== point.stage || !point.query.test(query) || ++seen !== nth) return;
        if (stage === 'before') {
          // Let the statement leave, then kill without waiting for its answer.
          killed = new Promise<void>((done) => setTimeout(done, random.int(0, 3))).then(() => killHost(host));
          return;
        }
        killed = killHost(host);
        await killed;
        throw 'host killed';
      }),
    );
    const outcome = await restoreBackup(backupBytes).then(
      () => 'finished',
      (error) => String(error),
    );
    await killed;
    expect(seen, `the restore reached ${point.label}`).toBe(nth);
    expect(outcome === 'finished' ? point.expected.includes('restored') : true).toBe(true);
    expect(point.expected).toContain(contentOf(host, tag));

    // The host opens the file again, recovered by itself.
    const again = await hostOn(host.configHome);
    const answer = await bridgeOf(again)('db_load', { db: CONNECTION });
    expect(answer).toBe(CONNECTION);
    await killHost(again);
    expect(fileProblems(databaseFile(host.configHome))).toEqual([]);
  });

  it('another page loading in the middle waits for the restore and then sees it whole', async () => {
    const host = await hostOnEarlierContent('second-page');
    const otherPage = bridgeOf(host);
    let otherLoad: Promise<unknown> | undefined;
    let loadAnswered = false;
    let committed = false;
    let inserts = 0;
    setTransport(
      watchedBridge(bridgeOf(host), (query, stage) => {
        if (stage === 'after' && /^INSERT INTO/.test(query) && ++inserts === 3) {
          otherLoad = otherPage('db_load', { db: CONNECTION }).then((answer) => {
            loadAnswered = true;
            return answer;
          });
        }
        if (stage === 'before' && /^db_unit_end$/.test(query)) {
          committed = true;
          expect(loadAnswered, 'the other page was answered inside the restore').toBe(false);
        }
      }),
    );
    await restoreBackup(backupBytes);
    expect(committed).toBe(true);
    expect(await otherLoad).toBe(CONNECTION);
    const projects = (await otherPage('db_select', { db: CONNECTION, query: 'SELECT COUNT(*) n FROM projects', values: [] })) as {
      n: number;
    }[];
    expect(projects[0].n).toBe(data.projects.length);
    await killHost(host);
    expect(contentOf(host, 'second-page')).toBe('restored');
  });

  it('another page loading during a restore that fails leaves the earlier content', async () => {
    const host = await hostOnEarlierContent('second-page-failed');
    const otherPage = bridgeOf(host);
    const broken = structuredClone(data);
    broken.expense_details[broken.expense_details.length - 1].amount = -1;
    let otherLoad: Promise<unknown> | undefined;
    let inserts = 0;
    setTransport(
      watchedBridge(bridgeOf(host), (query, stage) => {
        if (stage === 'after' && /^INSERT INTO/.test(query) && ++inserts === 2) otherLoad = otherPage('db_load', { db: CONNECTION });
      }),
    );
    const bytes = new TextEncoder().encode(JSON.stringify({ application: 'Kolvanto', data: broken }));
    await expect(restoreBackup(bytes)).rejects.toMatch(/^error returned from database: \(code: 275\) CHECK constraint failed/);
    expect(await otherLoad).toBe(CONNECTION);
    const keys = (await otherPage('db_select', { db: CONNECTION, query: 'PRAGMA foreign_keys', values: [] })) as { foreign_keys: number }[];
    expect(keys[0].foreign_keys).toBe(1);
    await killHost(host);
    expect(contentOf(host, 'second-page-failed')).toBe('earlier');
  });

  it('a restore abandoned by its page is rolled back when another page loads', async () => {
    const host = await hostOnEarlierContent('abandoned');
    const page = bridgeOf(host);
    await page('db_load', { db: CONNECTION });
    await page('db_execute', { db: CONNECTION, query: 'PRAGMA foreign_keys=OFF', values: [] });
    await page('db_execute', { db: CONNECTION, query: 'BEGIN', values: [] });
    await page('db_execute', { db: CONNECTION, query: 'DELETE FROM income_sources', values: [] });
    // The page is gone; a reload (or another tab) opens the store after a while.
    const other = bridgeOf(host);
    expect(await other('db_load', { db: CONNECTION })).toBe(CONNECTION);
    const keys = (await other('db_select', { db: CONNECTION, query: 'PRAGMA foreign_keys', values: [] })) as { foreign_keys: number }[];
    expect(keys[0].foreign_keys).toBe(1);
    await killHost(host);
    expect(contentOf(host, 'abandoned')).toBe('earlier');
  }, 30000);
});
