// The host killed with SIGKILL at random moments while a page writes: after every kill the file
// opens sound and holds every write whose answer reached the page; then the host starts again
// on the same folder and the writing goes on. FAULT_SEED=n replays a run; FAULT_KILLS=n sets
// how many kills.
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { setTransport } from '../../ui/store/gateway';
import { createIncome, deleteIncome } from '../../ui/ledger/income';
import { saveExpense } from '../../ui/ledger/expenses';
import { recordBankMovement } from '../../ui/ledger/movements';
import { saveBudget } from '../../ui/ledger/budgets';
import { createBankWithAccount, listBankAccounts } from '../../ui/ledger/banks';
import { ensureDefaultProject, listProjects } from '../../ui/shell/projects';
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

/** One data operation of the kinds the pages send, with the page's own functions. */
async function oneWrite(random: Random, household: Household, acknowledged: AcknowledgedWrites, serial: number): Promise<void> {
  const { projectId } = household;
  const account = random.pick(household.accountIds);
  const amount = random.int(1, 500) * 100;
  switch (random.int(0, 5)) {
    case 0:
      await createIncome({ projectId, date: day(random), sourceType: random.pick(['monthly_income', 'debt_paid_to_family', 'other']), label: `Revenu ${serial}`, amount, note: 'ok' });
      return;
    case 1:
      await saveExpense({
        projectId, date: day(random), budgetId: null, nature: 'saving', label: `Épargne ${serial}`, amount, note: '',
        bankAccountId: account, memberId: null,
        details: Array.from({ length: random.int(0, 3) }, (_, line) => ({ label: `Ligne ${line}`, amount: random.int(0, 50) })),
      });
      return;
    case 2:
      await saveExpense({
        projectId, date: day(random), budgetId: null, nature: random.pick(['expense', 'family_debt']), label: `Dépense ${serial}`, amount, note: 'n',
        bankAccountId: null, memberId: null, details: [{ label: 'Riz', amount: random.int(1, 9) }],
      });
      return;
    case 3:
      await recordBankMovement({ projectId, bankAccountId: account, date: day(random), type: random.pick(['deposit', 'withdrawal'] as const), amount: random.int(1, 20), description: `Mouvement ${serial}` });
      return;
    case 4: {
      const month = day(random).slice(0, 7);
      await saveBudget({
        projectId, month, category: `Catégorie ${serial}`, nature: random.pick(['expense', 'debt', 'saving']), plannedAmount: amount, alertPercent: random.int(1, 100),
        savingsAccountId: null, note: '', details: Array.from({ length: random.int(1, 4) }, (_, line) => ({ label: `Poste ${line}`, planned_amount: random.int(0, 100) })),
      });
      return;
    }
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
    await ensureDefaultProject();
    const projectId = (await listProjects())[0].id;
    await createBankWithAccount({ projectId, name: 'BNI', institutionType: 'bank', accountNumber: 'A-1', holder: 'Rabe', openingBalance: 100_000_000 });
    await createBankWithAccount({ projectId, name: 'MVola', institutionType: 'mobile_money', accountNumber: '034', holder: 'Rasoa', openingBalance: 100_000_000 });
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
            // Only the page's own refusals (an insufficient balance) are expected while the host lives.
            if (!String(error).startsWith('Solde insuffisant')) refusedByHost += 1;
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
      const problems = [...fileProblems(image), ...acknowledged.lostIn(image)];
      rmSync(dirname(image), { recursive: true, force: true });
      expect(problems, `after kill ${round} (seed ${seed})`).toEqual([]);
      survived += 1;
    }

    // The host recovers the last crash itself and the data is still whole through its own bridge.
    await start();
    expect((await listProjects())[0].id).toBe(projectId);
    await killHost(host!);
    expect([...fileProblems(file), ...acknowledged.lostIn(file)]).toEqual([]);
    expect(refusedByHost, 'writes refused while the host was alive').toBe(0);
    console.log(`crash safety: ${survived} kills survived, ${acknowledged.acknowledged} acknowledged writes checked (seed ${seed})`);
    expect(survived).toBe(kills);
  });
});
