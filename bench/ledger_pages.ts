// Loads of the incomes, bank, budgets and members pages on a ten-year household, through a real
// kolvanto-web: each page's reads issued together as the page issues them, timed from the first
// store call to the last result in hand, plus search keystrokes on the incomes page.
// Run: bench/ledger_pages.sh   (after scripts/build.sh)
import { performance } from 'node:perf_hooks';
import { givenStore } from '../tests/support/webHost';
import { execute, select } from '../ui/store/gateway';
import { listBankAccounts, listBanks } from '../ui/ledger/banks';
import { listBudgets, listCustomCategories } from '../ui/ledger/budgets';
import { listIncomes, monthAvailability } from '../ui/ledger/income';
import { listMembers } from '../ui/ledger/members';
import { listBankMovements } from '../ui/ledger/movements';
import { monthRange } from '../ui/lib/helpers';

const RUNS = Number(process.env.RUNS ?? 25);
const FIRST_YEAR = 2016;
const YEARS = 10;
const INCOMES_PER_MONTH = 100;
const EXPENSES_PER_MONTH = 233;
const BUDGETS_PER_MONTH = 42;
const DETAILS_PER_BUDGET = 3;
const MOVEMENTS_PER_MONTH = 20;

const SOURCES = ['Salaire', 'Commerce', 'Location', 'Vente de riz', 'Remboursement', 'Prime', 'Artisanat', 'Élevage'];
const CATEGORIES = ['Alimentation', 'Logement', 'Électricité et eau', 'Transport', 'Santé', 'Éducation', 'Téléphone et Internet', 'Vêtements', 'Loisirs', 'Aide familiale', 'Dette', 'Épargne', 'Autres dépenses', 'Cérémonies'];
const DETAILS = ['Riz', 'Huile', 'Légumes', 'Taxi-be', 'Cahiers', 'Savon'];

function months(): string[] {
  const list: string[] = [];
  for (let year = FIRST_YEAR; year < FIRST_YEAR + YEARS; year++) {
    for (let month = 1; month <= 12; month++) list.push(`${year}-${String(month).padStart(2, '0')}`);
  }
  return list;
}

const day = (month: string, n: number) => `${month}-${String(1 + (n % 28)).padStart(2, '0')}`;

/** Bench only: many generated rows per statement; table and column names are fixed here. */
async function insertMany(table: string, columns: string[], rows: unknown[][]) {
  const perStatement = Math.max(1, Math.floor(3000 / columns.length));
  const marks = `(${columns.map(() => '?').join(',')})`;
  for (let start = 0; start < rows.length; start += perStatement) {
    const chunk = rows.slice(start, start + perStatement);
    await execute(`INSERT INTO ${table}(${columns.join(',')}) VALUES ${chunk.map(() => marks).join(',')}`, chunk.flat());
  }
}

async function givenTenYearHousehold() {
  const { lastInsertId: projectId } = await execute('INSERT INTO projects(name,description) VALUES(?,?)', ['Dix ans', '']);
  const accountIds: number[] = [];
  for (const [name, type] of [['BNI', 'bank'], ['BOA', 'bank'], ['MVola', 'mobile_money'], ['OTIV', 'microfinance']]) {
    const bank = await execute('INSERT INTO banks(project_id,name,institution_type) VALUES(?,?,?)', [projectId, name, type]);
    for (const number of ['001', '002']) {
      accountIds.push((await execute('INSERT INTO bank_accounts(bank_id,account_number,holder,opening_balance) VALUES(?,?,?,?)', [bank.lastInsertId, number, 'Rakoto', 1_000_000])).lastInsertId);
    }
  }
  for (const [name, role] of [['Rakoto', 'Parent'], ['Rasoa', 'Conjoint(e)'], ['Andry', 'Enfant'], ['Vola', 'Enfant'], ['Dadabe', 'Autre membre']]) {
    await execute('INSERT INTO family_members(project_id,name,role,phone) VALUES(?,?,?,?)', [projectId, name, role, '']);
  }
  for (const name of ['Cérémonies', 'Famadihana', 'Zébus']) await execute('INSERT INTO custom_budget_categories(project_id,name) VALUES(?,?)', [projectId, name]);

  const allMonths = months();
  const budgets: unknown[][] = [];
  for (const month of allMonths) {
    for (let n = 0; n < BUDGETS_PER_MONTH; n++) {
      const saving = n % 7 === 6;
      budgets.push([projectId, month, CATEGORIES[n % CATEGORIES.length], saving ? 'saving' : n % 5 === 4 ? 'debt' : 'expense', 60_000 + n * 1_000, 80, saving ? accountIds[n % accountIds.length] : null, '']);
    }
  }
  await insertMany('budget_items', ['project_id', 'month', 'category', 'nature', 'planned_amount', 'alert_percent', 'savings_account_id', 'note'], budgets);
  const budgetRows = await select<{ id: number; month: string }>('SELECT id,month FROM budget_items WHERE project_id=? ORDER BY id', [projectId]);
  const budgetsByMonth = new Map<string, number[]>();
  const details: unknown[][] = [];
  for (const { id, month } of budgetRows) {
    budgetsByMonth.set(month, [...(budgetsByMonth.get(month) ?? []), id]);
    for (let position = 0; position < DETAILS_PER_BUDGET; position++) details.push([id, DETAILS[(id + position) % DETAILS.length], 10_000, position]);
  }
  await insertMany('budget_details', ['budget_id', 'label', 'planned_amount', 'position'], details);

  const incomes: unknown[][] = [];
  const expenses: unknown[][] = [];
  const movements: unknown[][] = [];
  allMonths.forEach((month, m) => {
    const monthBudgets = budgetsByMonth.get(month)!;
    for (let n = 0; n < INCOMES_PER_MONTH; n++) {
      incomes.push([projectId, day(month, n), n % 9 === 0 ? 'other' : 'monthly_income', `${SOURCES[n % SOURCES.length]} ${n}`, 5_000 + ((n * 7919 + m * 104729) % 200_000), n % 4 === 0 ? 'payé en espèces' : '']);
    }
    for (let n = 0; n < EXPENSES_PER_MONTH; n++) {
      expenses.push([projectId, day(month, n), n % 2 === 0 ? monthBudgets[n % monthBudgets.length] : null, 'expense', DETAILS[n % DETAILS.length], 1_000 + ((n * 6007 + m * 7919) % 60_000), '']);
    }
    for (let n = 0; n < MOVEMENTS_PER_MONTH; n++) {
      movements.push([accountIds[n % accountIds.length], day(month, n), n % 3 === 0 ? 'withdrawal' : 'deposit', 5_000 + n * 100, 'Mouvement']);
    }
  });
  await insertMany('income_sources', ['project_id', 'date', 'source_type', 'label', 'amount', 'note'], incomes);
  await insertMany('actual_expenses', ['project_id', 'date', 'budget_id', 'nature', 'label', 'amount', 'note'], expenses);
  await insertMany('bank_transactions', ['bank_account_id', 'date', 'type', 'amount', 'description'], movements);
  return { projectId, months: allMonths };
}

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
    const { projectId, months: allMonths } = await givenTenYearHousehold();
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
