// The expenses page on a ten-year household: its five loads issued together, the same loads
// after a search keystroke, and recordBankMovement end to end, all through a real kolvanto-web.
// Run: bench/expenses_page.sh   (after scripts/build.sh)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { openApp } from '../tests/support/browser';
import { givenStore } from '../tests/support/webHost';
import { currentMonth } from '../ui/lib/helpers';
import { execute, select } from '../ui/store/gateway';
import { listBankAccounts } from '../ui/ledger/banks';
import { listBudgets } from '../ui/ledger/budgets';
import { listExpenses } from '../ui/ledger/expenses';
import { monthAvailability } from '../ui/ledger/income';
import { listMembers } from '../ui/ledger/members';
import { deleteBankMovement, listBankMovements, recordBankMovement } from '../ui/ledger/movements';

const RUNS = Number(process.env.RUNS ?? 25);
const YEARS = 10;
const EXPENSES_PER_MONTH = 300;
const SAVINGS_PER_MONTH = 13; // each with its deposit
const WITHDRAWALS_PER_MONTH = 12; // each with its income

const CATEGORIES = ['Alimentation', 'Loyer', 'Transport', 'Scolarité', 'Santé', 'Électricité', 'Eau', 'Vêtements', 'Téléphone', 'Loisirs'];
const LABELS = ['Riz', 'Pain', 'Taxi-be', 'Cahiers', 'Médicaments', 'Jirama', 'Crédit mobile', 'Légumes', 'Viande', 'Savon', 'Charbon', 'Huile'];
const DETAILS = ['Pantalon', 'Chemise', 'Chaussures', 'Sac', 'Stylo', 'Ampoule'];

/** The ten years of months that end with the current one, so the page opens on the latest. */
function months(): string[] {
  const [year, month] = currentMonth().split('-').map(Number);
  const list: string[] = [];
  for (let back = YEARS * 12 - 1; back >= 0; back--) {
    const index = year * 12 + (month - 1) - back;
    list.push(`${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, '0')}`);
  }
  return list;
}

function day(month: string, n: number): string {
  return `${month}-${String(1 + (n % 28)).padStart(2, '0')}`;
}

/** Bench-only: writes rows many at a time with one multi-row INSERT per chunk. */
async function insertMany(table: string, columns: string[], rows: unknown[][]) {
  const perStatement = Math.max(1, Math.floor(3000 / columns.length));
  const marks = `(${columns.map(() => '?').join(',')})`;
  for (let start = 0; start < rows.length; start += perStatement) {
    const chunk = rows.slice(start, start + perStatement);
    await execute(`INSERT INTO ${table}(${columns.join(',')}) VALUES ${chunk.map(() => marks).join(',')}`, chunk.flat());
  }
}

interface Household {
  projectId: number;
  accountIds: number[];
  months: string[];
}

async function givenTenYearHousehold(): Promise<Household> {
  const { lastInsertId: projectId } = await execute('INSERT INTO projects(name,description) VALUES(?,?)', ['Dix ans', 'Banc d’essai']);
  const accountIds: number[] = [];
  for (const name of ['BNI Madagascar', 'MVola', 'OTIV']) {
    const bank = await execute('INSERT INTO banks(project_id,name,institution_type) VALUES(?,?,?)', [projectId, name, 'bank']);
    const account = await execute('INSERT INTO bank_accounts(bank_id,account_number,holder,opening_balance) VALUES(?,?,?,?)', [bank.lastInsertId, '001', '', 50_000_000]);
    accountIds.push(account.lastInsertId);
  }
  const memberIds: number[] = [];
  for (const name of ['Rivo', 'Haingo', 'Tiana', 'Fara']) {
    memberIds.push((await execute('INSERT INTO family_members(project_id,name,role,phone) VALUES(?,?,?,?)', [projectId, name, 'Membre', ''])).lastInsertId);
  }
  const allMonths = months();

  const budgetRows: unknown[][] = [];
  for (const month of allMonths) {
    CATEGORIES.forEach((category, i) => budgetRows.push([projectId, month, category, i === 9 ? 'saving' : 'expense', 100_000 + i * 10_000, 80, i === 9 ? accountIds[0] : null, '']));
  }
  await insertMany('budget_items', ['project_id', 'month', 'category', 'nature', 'planned_amount', 'alert_percent', 'savings_account_id', 'note'], budgetRows);
  const budgets = await select<{ id: number; month: string }>('SELECT id,month FROM budget_items WHERE project_id=? ORDER BY id', [projectId]);
  const budgetsByMonth = new Map<string, number[]>();
  for (const b of budgets) budgetsByMonth.set(b.month, [...(budgetsByMonth.get(b.month) ?? []), b.id]);

  // Explicit ids keep the links simple on a fresh database.
  const [{ next: firstExpense }] = await select<{ next: number }>('SELECT COALESCE(MAX(id),0)+1 next FROM actual_expenses');
  const [{ next: firstIncome }] = await select<{ next: number }>('SELECT COALESCE(MAX(id),0)+1 next FROM income_sources');
  const expenses: unknown[][] = [];
  const details: unknown[][] = [];
  const incomes: unknown[][] = [];
  const movements: unknown[][] = [];
  let expenseId = firstExpense;
  let incomeId = firstIncome;
  allMonths.forEach((month, m) => {
    const monthBudgets = budgetsByMonth.get(month)!;
    incomes.push([incomeId++, projectId, `${month}-01`, 'monthly_income', 'Salaire', 2_500_000, '']);
    incomes.push([incomeId++, projectId, `${month}-15`, 'other', 'Commerce', 900_000, '']);
    for (let n = 0; n < EXPENSES_PER_MONTH; n++) {
      const id = expenseId++;
      const date = day(month, n);
      const saving = n < SAVINGS_PER_MONTH;
      const account = accountIds[n % accountIds.length];
      const amount = 1_000 + ((n * 7919 + m * 104729) % 60_000);
      expenses.push([
        id, projectId, date, n % 3 === 0 ? monthBudgets[n % monthBudgets.length] : null, saving ? 'saving' : n % 17 === 0 ? 'family_debt' : 'expense',
        saving ? 'Épargne' : LABELS[n % LABELS.length], amount, n % 5 === 0 ? 'payé au marché' : '', saving ? account : null, n % 4 === 0 ? memberIds[n % memberIds.length] : null,
      ]);
      if (saving) movements.push([account, date, 'deposit', amount, 'Épargne', id, null]);
      if (n % 3 === 1) {
        details.push([id, DETAILS[n % DETAILS.length], Math.floor(amount / 3), 0]);
        details.push([id, DETAILS[(n + 1) % DETAILS.length], Math.floor(amount / 3), 1]);
      }
    }
    for (let n = 0; n < WITHDRAWALS_PER_MONTH; n++) {
      const id = incomeId++;
      const date = day(month, n * 2);
      incomes.push([id, projectId, date, 'bank_withdrawal', 'Retrait bancaire', 20_000, 'Retrait créé depuis Épargne à la banque']);
      movements.push([accountIds[n % accountIds.length], date, 'withdrawal', 20_000, 'Retrait bancaire', null, id]);
    }
  });
  await insertMany('actual_expenses', ['id', 'project_id', 'date', 'budget_id', 'nature', 'label', 'amount', 'note', 'bank_account_id', 'member_id'], expenses);
  await insertMany('expense_details', ['expense_id', 'label', 'amount', 'position'], details);
  await insertMany('income_sources', ['id', 'project_id', 'date', 'source_type', 'label', 'amount', 'note'], incomes);
  await insertMany('bank_transactions', ['bank_account_id', 'date', 'type', 'amount', 'description', 'linked_expense_id', 'linked_income_id'], movements);
  return { projectId, accountIds, months: allMonths };
}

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
    const household = await givenTenYearHousehold();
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
