// The expenses page on a ten-year household: its five loads issued together, the same loads
// after a search keystroke, and recordBankMovement end to end, all through a real kolvanto-web.
// Run: bench/expenses_page.sh   (after scripts/build.sh)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { openApp } from '../tests/support/browser';
import { givenStore } from '../tests/support/webHost';
import { execute, select } from '../ui/store/gateway';
import { listBankAccounts } from '../ui/ledger/banks';
import { listBudgets } from '../ui/ledger/budgets';
import { listExpenses } from '../ui/ledger/expenses';
import { monthAvailability } from '../ui/ledger/income';
import { listMembers } from '../ui/ledger/members';
import { deleteBankMovement, listBankMovements, recordBankMovement } from '../ui/ledger/movements';
import { useChromiumWithoutNetworkEvents } from './chromium';
import { givenHousehold } from './household';

const RUNS = Number(process.env.RUNS ?? 25);
function stats(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms  p90 ${at(0.9).toFixed(1)} ms  min ${sorted[0].toFixed(1)} ms  max ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

async function timed(runs: number, action: (run: number) => Promise<unknown>): Promise<number[]> {
  await action(-1); // warm-up
  const samples: number[] = [];
  for (let run = 0; run < runs; run++) {
    const started = performance.now();
    await action(run);
    samples.push(performance.now() - started);
  }
  return samples;
}

/** The page's five reads, issued together as useLoad issues them. */
function fiveLoads(projectId: number, month: string, search: string) {
  return Promise.all([
    listExpenses(projectId, month, search),
    listBudgets(projectId, month),
    listBankAccounts(projectId),
    listMembers(projectId),
    monthAvailability(projectId, month),
  ]);
}

async function main() {
  const configHome = mkdtempSync(join(tmpdir(), 'kolvanto-bench-'));
  const store = await givenStore({ configHome });
  let keystrokeCounts: Map<string, number>;
  try {
    const generating = performance.now();
    const household = await givenHousehold(10);
    const [counts] = await select<Record<string, number>>(
      'SELECT (SELECT COUNT(*) FROM actual_expenses) expenses,(SELECT COUNT(*) FROM expense_details) details,(SELECT COUNT(*) FROM income_sources) incomes,(SELECT COUNT(*) FROM bank_transactions) movements,(SELECT COUNT(*) FROM budget_items) budgets',
    );
    console.log(`Ten-year household generated in ${((performance.now() - generating) / 1000).toFixed(1)} s: ${JSON.stringify(counts)}`);
    const { projectId, accountIds } = household;
    const lastMonth = household.months[household.months.length - 1];
    const [listed] = await fiveLoads(projectId, lastMonth, '');
    console.log(`Displayed month ${lastMonth}: ${listed.length} expenses, ${listed.reduce((n, e) => n + e.details.length, 0)} detail lines; ${RUNS} runs each`);

    console.log(`five loads together, last month:        ${stats(await timed(RUNS, () => fiveLoads(projectId, lastMonth, '')))}`);
    const alone: [string, () => Promise<unknown>][] = [
      ['listExpenses', () => listExpenses(projectId, lastMonth, '')],
      ['listBudgets', () => listBudgets(projectId, lastMonth)],
      ['listBankAccounts', () => listBankAccounts(projectId)],
      ['listMembers', () => listMembers(projectId)],
      ['monthAvailability', () => monthAvailability(projectId, lastMonth)],
    ];
    for (const [name, load] of alone) console.log(`  ${`${name} alone:`.padEnd(38)}${stats(await timed(RUNS, load))}`);
    console.log(`five loads together, first month:       ${stats(await timed(RUNS, () => fiveLoads(projectId, household.months[0], '')))}`);
    // Each keystroke in the search box reloads all five lists with the text typed so far.
    const typed = 'Pantalon';
    const keystrokes = await timed(RUNS, (run) => fiveLoads(projectId, lastMonth, typed.slice(0, 1 + (Math.max(run, 0) % typed.length))));
    console.log(`search keystroke (five loads, "P"…"Pantalon"): ${stats(keystrokes)}`);
    const oneLetter = await timed(RUNS, (run) => fiveLoads(projectId, lastMonth, KEYS[Math.max(run, 0) % KEYS.length]));
    console.log(`first keystroke (five loads, one of ${KEYS.join(' ')}): ${stats(oneLetter)}`);
    console.log(`listExpenses alone, search "Pantalon":  ${stats(await timed(RUNS, () => listExpenses(projectId, lastMonth, typed)))}`);
    console.log(`listExpenses alone, no match "zzz":     ${stats(await timed(RUNS, () => listExpenses(projectId, lastMonth, 'zzz')))}`);

    const deposits = await timed(RUNS, () =>
      recordBankMovement({ projectId, bankAccountId: accountIds[1], date: `${lastMonth}-20`, type: 'deposit', amount: 15_000, description: 'Dépôt banc', budgetId: null }),
    );
    console.log(`recordBankMovement, deposit:            ${stats(deposits)}`);
    const withdrawals = await timed(RUNS, () =>
      recordBankMovement({ projectId, bankAccountId: accountIds[1], date: `${lastMonth}-21`, type: 'withdrawal', amount: 10_000, description: 'Retrait banc' }),
    );
    console.log(`recordBankMovement, withdrawal:         ${stats(withdrawals)}`);
    const { from, to } = { from: `${lastMonth}-01`, to: `${lastMonth}-31` };
    console.log(`listBankMovements, month, every bank:   ${stats(await timed(RUNS, () => listBankMovements(projectId, from, to, 0)))}`);
    const made = (await listBankMovements(projectId, from, to, 0)).filter((m) => m.description.endsWith('banc'));
    let next = 0;
    const deletions = await timed(Math.min(RUNS, made.length - 1), () => deleteBankMovement(made[next++].id));
    console.log(`deleteBankMovement:                     ${stats(deletions)}`);
    // What the per-row lookup of a linked deposit costs: the schema has no index on linked_expense_id.
    // The index is made on this throw-away database only, after every other figure was taken.
    await execute('CREATE INDEX bench_linked_expense ON bank_transactions(linked_expense_id)');
    console.log(`  listExpenses alone, with an index on linked_expense_id: ${stats(await timed(RUNS, () => listExpenses(projectId, lastMonth, '')))}`);
    await execute('DROP INDEX bench_linked_expense');
    keystrokeCounts = new Map();
    for (const key of KEYS) keystrokeCounts.set(key, (await listExpenses(projectId, lastMonth, key)).length);
    keystrokeCounts.set('', (await listExpenses(projectId, lastMonth, '')).length);
  } finally {
    await store.dispose();
  }
  try {
    await inChromium(configHome, keystrokeCounts);
  } finally {
    rmSync(configHome, { recursive: true, force: true });
  }
}

// Letters whose matches differ from the whole month, so the table visibly changes.
const KEYS = ['P', 'C', 'V', 'H', 'J'];

/** The same household in the browser edition: opening the page, and one keystroke in its search box until the table shows the result. */
async function inChromium(configHome: string, counts: Map<string, number>) {
  useChromiumWithoutNetworkEvents();
  const app = await openApp({ configHome });
  try {
    const { page } = app;
    const shown = (count: number) =>
      page.waitForFunction((n) => document.querySelectorAll('.content table tbody tr').length === n, count, { polling: 'raf', timeout: 30000 });
    await page.locator('.nav').waitFor();
    const opening: number[] = [];
    for (let run = 0; run <= Math.min(RUNS, 10); run++) {
      await page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).click();
      const started = performance.now();
      await page.locator('.nav').getByRole('button', { name: 'Dépenses réelles' }).click();
      await shown(counts.get('')!);
      if (run > 0) opening.push(performance.now() - started);
    }
    console.log(`Chromium: opening the page until its ${counts.get('')} rows show: ${stats(opening)}`);
    const search = page.getByPlaceholder('Rechercher…');
    const typing: number[] = [];
    for (let run = 0; run <= RUNS; run++) {
      const key = KEYS[run % KEYS.length];
      if (counts.get(key) === counts.get('')) continue;
      await search.fill('');
      await shown(counts.get('')!);
      await search.focus();
      const started = performance.now();
      await page.keyboard.type(key);
      await shown(counts.get(key)!);
      if (run > 0) typing.push(performance.now() - started);
    }
    console.log(`Chromium: one search keystroke until the table shows its matches: ${stats(typing)}`);
  } finally {
    await app.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
