// Loads of the incomes, bank, budgets and members pages on a ten-year household, through a real
// kolvanto-web: each page's reads issued together as the page issues them, timed from the first
// store call to the last result in hand, plus search keystrokes on the incomes page.
// Run: bench/ledger_pages.sh   (after scripts/build.sh)
import { performance } from 'node:perf_hooks';
import { givenStore } from '../tests/support/webHost';
import { select } from '../ui/store/gateway';
import { listBankAccounts, listBanks } from '../ui/ledger/banks';
import { listBudgets, listCustomCategories } from '../ui/ledger/budgets';
import { listIncomes, monthAvailability } from '../ui/ledger/income';
import { listMembers } from '../ui/ledger/members';
import { listBankMovements } from '../ui/ledger/movements';
import { monthRange } from '../ui/lib/helpers';
import { givenHousehold } from './household';

const RUNS = Number(process.env.RUNS ?? 25);
function stats(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms  p90 ${at(0.9).toFixed(1)} ms  min ${sorted[0].toFixed(1)} ms  max ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

async function timed(action: (run: number) => Promise<unknown>): Promise<number[]> {
  await action(-1); // warm-up
  const samples: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const started = performance.now();
    await action(run);
    samples.push(performance.now() - started);
  }
  return samples;
}

// Each page's reads, issued together as its useLoad issues them.
const incomePage = (projectId: number, month: string, search = '') => Promise.all([listIncomes(projectId, month, search), monthAvailability(projectId, month)]);
const bankPage = (projectId: number, month: string, bankId = 0) => {
  const { from, to } = monthRange(month);
  return Promise.all([listBanks(projectId), listBankAccounts(projectId), listBankMovements(projectId, from, to, bankId || null), listBudgets(projectId, month)]);
};
const budgetsPage = (projectId: number, month: string) =>
  Promise.all([listBudgets(projectId, month), listBankAccounts(projectId), listCustomCategories(projectId), monthAvailability(projectId, month)]);
const membersPage = (projectId: number) => Promise.all([listMembers(projectId)]);

async function main() {
  const store = await givenStore();
  try {
    const generating = performance.now();
    const { projectId, months: allMonths } = await givenHousehold(10);
    const [counts] = await select<Record<string, number>>(
      'SELECT (SELECT COUNT(*) FROM income_sources) incomes,(SELECT COUNT(*) FROM actual_expenses) expenses,(SELECT COUNT(*) FROM budget_items) budgets,(SELECT COUNT(*) FROM budget_details) budget_details,(SELECT COUNT(*) FROM bank_transactions) movements,(SELECT COUNT(*) FROM bank_accounts) accounts',
    );
    console.log(`Ten-year household generated in ${((performance.now() - generating) / 1000).toFixed(1)} s: ${JSON.stringify(counts)}`);
    const last = allMonths[allMonths.length - 1];
    const first = allMonths[0];
    const [incomes] = await incomePage(projectId, last);
    const [, , movements, budgets] = await bankPage(projectId, last);
    console.log(`Month ${last}: ${incomes.length} incomes, ${budgets.length} budgets (${budgets.reduce((n, b) => n + b.details.length, 0)} detail lines), ${movements.length} movements; ${RUNS} runs each\n`);

    const rows: [string, (run: number) => Promise<unknown>][] = [
      ['round trip floor: SELECT 1', () => select('SELECT 1 x')],
      ['incomes page (2 loads), last month', () => incomePage(projectId, last)],
      ['incomes page (2 loads), first month', () => incomePage(projectId, first)],
      ['  listIncomes alone', () => listIncomes(projectId, last, '')],
      ['  monthAvailability alone, last month', () => monthAvailability(projectId, last)],
      ['  monthAvailability alone, first month', () => monthAvailability(projectId, first)],
      ['bank page (4 loads), last month', () => bankPage(projectId, last)],
      ['bank page (4 loads), one bank', () => bankPage(projectId, last, 1)],
      ['  listBankAccounts alone', () => listBankAccounts(projectId)],
      ['budgets page (4 loads), last month', () => budgetsPage(projectId, last)],
      ['  listBudgets alone (2 statements)', () => listBudgets(projectId, last)],
      ['members page (1 load)', () => membersPage(projectId)],
    ];
    for (const [name, load] of rows) console.log(`${name.padEnd(42)}${stats(await timed(load))}`);

    // Each keystroke reloads both lists with the text typed so far.
    const typed = 'Commerce 1';
    console.log(`${'search keystroke, "C"…"Commerce 1"'.padEnd(42)}${stats(await timed((run) => incomePage(projectId, last, typed.slice(0, 1 + (Math.max(run, 0) % typed.length)))))}`);
    console.log(`${'search keystroke, no match "zzz"'.padEnd(42)}${stats(await timed(() => incomePage(projectId, last, 'zzz')))}`);
    console.log(`${'search keystroke, "%"'.padEnd(42)}${stats(await timed(() => incomePage(projectId, last, '%')))}`);
  } finally {
    await store.dispose();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
