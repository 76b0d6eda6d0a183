// The host killed with SIGKILL at random moments while a page writes: after every kill the file
// opens sound, holds every write whose answer reached the page, and every operation that writes
// several rows is there whole or not at all; then the host starts again on the same folder and
// the writing goes on. FAULT_SEED=n replays a run; FAULT_KILLS=n sets
// how many kills.
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { setTransport } from '../../ui/store/gateway';
import { createIncome, deleteIncome } from '../../ui/ledger/income';
import { deleteExpense, saveExpense } from '../../ui/ledger/expenses';
import { deleteBankMovement, recordBankMovement } from '../../ui/ledger/movements';
import { saveBudget } from '../../ui/ledger/budgets';
import { createBankWithAccount, listBankAccounts } from '../../ui/ledger/banks';
import { listProjects } from '../../ui/shell/projects';
import { startupProjects } from '../../ui/shell/startup';
import type { WebHost } from '../support/webHost';
import {
  AcknowledgedWrites,
  bridgeOf,
  crashImage,
  databaseFile,
  faultSeed,
  fileProblems,
  killHost,
  newConfigHome,
  sameFolderHost,
  seededRandom,
  sqliteRows,
  type Random,
} from './support';

const seed = faultSeed(20250307);
const kills = Math.max(50, Number(process.env.FAULT_KILLS) || 60);

interface Household {
  projectId: number;
  accountIds: number[];
}

function day(random: Random): string {
  return `2025-${String(random.int(1, 12)).padStart(2, '0')}-${String(random.int(1, 28)).padStart(2, '0')}`;
}

/**
 * Operations left half done: a saving without its one deposit, a movement without its paired
 * entry, an expense or a budget without the number of detail lines its label names ("#n"), a
 * bank without its first account.
 */
function halfDone(file: string): string[] {
  const lines = (table: string, label: string, details: string, key: string) =>
    `SELECT '${table} '||x.id||' has '||(SELECT COUNT(*) FROM ${details} d WHERE d.${key}=x.id)||' lines, not '||substr(x.${label},instr(x.${label},'#')+1) problem FROM ${table} x WHERE instr(x.${label},'#')>0 AND (SELECT COUNT(*) FROM ${details} d WHERE d.${key}=x.id)<>CAST(substr(x.${label},instr(x.${label},'#')+1) AS INTEGER)`;
  const sql = [
    "SELECT 'saving '||e.id||' without its deposit' problem FROM actual_expenses e WHERE e.nature='saving' AND (SELECT COUNT(*) FROM bank_transactions t WHERE t.linked_expense_id=e.id AND t.type='deposit' AND t.amount=e.amount AND t.date=e.date)<>1",
    "SELECT 'expense '||e.id||' with a deposit' FROM actual_expenses e WHERE e.nature<>'saving' AND EXISTS(SELECT 1 FROM bank_transactions t WHERE t.linked_expense_id=e.id)",
    "SELECT 'withdrawal income '||i.id||' without its movement' FROM income_sources i WHERE i.source_type='bank_withdrawal' AND (SELECT COUNT(*) FROM bank_transactions t WHERE t.linked_income_id=i.id AND t.type='withdrawal' AND t.amount=i.amount)<>1",
    "SELECT 'movement '||t.id||' without its entry' FROM bank_transactions t WHERE t.linked_expense_id IS NULL AND t.linked_income_id IS NULL",
    "SELECT 'bank '||b.id||' without its one account' FROM banks b WHERE (SELECT COUNT(*) FROM bank_accounts a WHERE a.bank_id=b.id)<>1",
    lines('actual_expenses', 'label', 'expense_details', 'expense_id'),
    lines('budget_items', 'category', 'budget_details', 'budget_id'),
  ].join(' UNION ALL ');
  return sqliteRows(file, sql).map((row) => String(row.problem));
}

function detailLines(random: Random, prefix: string) {
  return Array.from({ length: random.int(0, 3) }, (_, line) => ({ label: `${prefix} ${line}`, amount: random.int(0, 50) }));
}

/** One data operation of the kinds the pages send, with the page's own functions. */
async function oneWrite(random: Random, household: Household, acknowledged: AcknowledgedWrites, serial: number): Promise<void> {
  const { projectId } = household;
  const account = random.pick(household.accountIds);
  const amount = random.int(1, 500) * 100;
  switch (random.int(0, 9)) {
    case 0:
      await createIncome({
        projectId,
        date: day(random),
        sourceType: random.pick(['monthly_income', 'debt_paid_to_family', 'other']),
        label: `Revenu ${serial}`,
        amount,
        note: 'ok',
      });
      return;
    case 1: {
      const details = detailLines(random, 'Ligne');
      await saveExpense({
        projectId,
        date: day(random),
        budgetId: null,
        nature: 'saving',
        label: `Épargne ${serial} #${details.length}`,
        amount,
        note: '',
        bankAccountId: account,
        memberId: null,
        details,
      });
      return;
    }
    case 2:
      await saveExpense({
        projectId,
        date: day(random),
        budgetId: null,
        nature: random.pick(['expense', 'family_debt']),
        label: `Dépense ${serial} #1`,
        amount,
        note: 'n',
        bankAccountId: null,
        memberId: null,
        details: [{ label: 'Riz', amount: random.int(1, 9) }],
      });
      return;
    case 3:
      await recordBankMovement({
        projectId,
        bankAccountId: account,
        date: day(random),
        type: random.pick(['deposit', 'withdrawal'] as const),
        amount: random.int(1, 20),
        description: `Mouvement ${serial}`,
      });
      return;
    case 4: {
      const month = day(random).slice(0, 7);
      const details = Array.from({ length: random.int(1, 4) }, (_, line) => ({
        label: `Poste ${line}`,
        planned_amount: random.int(0, 100),
      }));
      await saveBudget({
        projectId,
        month,
        category: `Catégorie ${serial} #${details.length}`,
        nature: random.pick(['expense', 'debt', 'saving']),
        plannedAmount: amount,
        alertPercent: random.int(1, 100),
        savingsAccountId: null,
        note: '',
        details,
        newCategory: random.next() < 0.5,
      });
      return;
    }
    case 6: {
      // A saving changed: its deposit and lines are replaced.
      const savings = acknowledged.idsOf('actual_expenses', { nature: 'saving' });
      if (!savings.length) return;
      const details = detailLines(random, 'Nouvelle ligne');
      await saveExpense({
        id: random.pick(savings),
        projectId,
        date: day(random),
        budgetId: null,
        nature: 'saving',
        label: `Épargne changée ${serial} #${details.length}`,
        amount,
        note: '',
        bankAccountId: account,
        memberId: null,
        details,
      });
      return;
    }
    case 7: {
      const expenses = acknowledged.idsOf('actual_expenses');
      if (expenses.length) await deleteExpense(random.pick(expenses));
      return;
    }
    case 8: {
      const movements = acknowledged.idsOf('bank_transactions');
      if (movements.length) await deleteBankMovement(random.pick(movements));
      return;
    }
    case 9:
      await createBankWithAccount({
        projectId,
        name: `Banque ${serial}`,
        institutionType: 'microfinance',
        accountNumber: `C-${serial}`,
        holder: '',
        openingBalance: amount,
      });
      return;
    default: {
      // Only incomes typed by hand: a withdrawal's income takes its movement with it.
      const incomes = acknowledged.idsOf('income_sources', { source_type: 'other' });
      if (incomes.length) await deleteIncome(random.pick(incomes));
      return;
    }
  }
}

describe('killing the host while a page writes', () => {
  const configHome = newConfigHome('crash');
  let host: WebHost | undefined;

  afterAll(async () => {
    if (host) await killHost(host);
    rmSync(configHome, { recursive: true, force: true });
  });

  it(`keeps the file sound and every acknowledged write after ${kills} kills (seed ${seed})`, async () => {
    const random = seededRandom(seed);
    const acknowledged = new AcknowledgedWrites();
    const file = databaseFile(configHome);

    const start = async () => {
      host = await sameFolderHost(configHome);
      setTransport(acknowledged.recording(bridgeOf(host)));
    };

    // A household to write into: a project and two accounts with room for withdrawals.
    await start();
    await startupProjects();
    const projectId = (await listProjects())[0].id;
    await createBankWithAccount({
      projectId,
      name: 'BNI',
      institutionType: 'bank',
      accountNumber: 'A-1',
      holder: 'Rabe',
      openingBalance: 100_000_000,
    });
    await createBankWithAccount({
      projectId,
      name: 'MVola',
      institutionType: 'mobile_money',
      accountNumber: '034',
      holder: 'Rasoa',
      openingBalance: 100_000_000,
    });
    const household: Household = { projectId, accountIds: (await listBankAccounts(projectId)).map((account) => account.id) };

    let survived = 0;
    let serial = 0;
    let refusedByHost = 0;
    for (let round = 1; round <= kills; round += 1) {
      if (round > 1) await start();
      const current = host!;
      // Three pages write at once, each one operation after another, until the host dies.
      let dead = false;
      const writer = async () => {
        while (!dead) {
          try {
            await oneWrite(random, household, acknowledged, ++serial);
          } catch (error) {
            if (dead) return;
            // Only the page's own refusals are expected while the host lives: an insufficient
            // balance, or a row that another writer deleted meanwhile (refused whole).
            if (!String(error).startsWith('Solde insuffisant') && !String(error).includes('FOREIGN KEY constraint failed'))
              refusedByHost += 1;
          }
        }
      };
      const writers = [writer(), writer(), writer()];
      // Sometimes right away (while the page's first load is under way), mostly mid-stream.
      const delay = random.next() < 0.15 ? random.int(0, 5) : random.int(30, 500);
      await new Promise((done) => setTimeout(done, delay));
      dead = true;
      await killHost(current);
      await Promise.all(writers);

      const image = crashImage(file, `r${round}`);
      const problems = [...fileProblems(image), ...acknowledged.lostIn(image), ...halfDone(image)];
      rmSync(dirname(image), { recursive: true, force: true });
      expect(problems, `after kill ${round} (seed ${seed})`).toEqual([]);
      survived += 1;
    }

    // The host recovers the last crash itself and the data is still whole through its own bridge.
    await start();
    expect((await listProjects())[0].id).toBe(projectId);
    await killHost(host!);
    expect([...fileProblems(file), ...acknowledged.lostIn(file), ...halfDone(file)]).toEqual([]);
    expect(refusedByHost, 'writes refused while the host was alive').toBe(0);
    console.log(`crash safety: ${survived} kills survived, ${acknowledged.acknowledged} acknowledged writes checked (seed ${seed})`);
    expect(survived).toBe(kills);
  });
});
