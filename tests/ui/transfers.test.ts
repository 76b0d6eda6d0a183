import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  checkTransferForm,
  deleteTransfer,
  listTransfers,
  recordTransfer,
  SAME_ACCOUNT,
  type TransferInput,
} from '../../ui/transfers/transfers';
import { ACCOUNT_NOT_IN_PROJECT, deleteBankMovement, listBankMovements } from '../../ui/ledger/movements';
import { listBankAccounts } from '../../ui/ledger/banks';
import { monthAvailability } from '../../ui/ledger/income';
import { select } from '../../ui/store/gateway';
import { givenAccount, givenProject } from '../support/household';
import { refusingInserts } from '../support/faults';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(async () => {
  await store?.dispose();
});

async function givenTwoAccounts(opening = 100000) {
  const projectId = await givenProject();
  const mvola = (await givenAccount({ projectId, bankName: 'MVola', number: '034', opening })).accountId;
  const bni = (await givenAccount({ projectId, bankName: 'BNI', number: '001', opening: 0 })).accountId;
  return { projectId, mvola, bni };
}

const transfer = (projectId: number, fromAccountId: number, toAccountId: number, fields: Partial<TransferInput> = {}): TransferInput => ({
  projectId,
  date: '2025-03-10',
  fromAccountId,
  toAccountId,
  amount: 60000,
  fee: 0,
  note: '',
  ...fields,
});

async function balances(projectId: number) {
  return Object.fromEntries((await listBankAccounts(projectId)).map((account) => [account.bank_name, account.balance]));
}

async function rowsOf(projectId: number) {
  const [row] = await select(
    'SELECT (SELECT COUNT(*) FROM account_transfers WHERE project_id=?) transfers,(SELECT COUNT(*) FROM actual_expenses WHERE project_id=?) expenses,(SELECT COUNT(*) FROM bank_transactions bt JOIN bank_accounts ba ON ba.id=bt.bank_account_id JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=?) movements',
    [projectId, projectId, projectId],
  );
  return row;
}

describe('checkTransferForm', () => {
  it.each([
    [{ toAccountId: 0 }, 'Choisissez le compte de départ et le compte d’arrivée.'],
    [{ toAccountId: 1 }, SAME_ACCOUNT],
    [{ amount: 0 }, 'Le montant doit être supérieur à zéro.'],
    [{ fee: -1 }, 'Les frais ne peuvent pas être négatifs.'],
    [{}, null],
  ])('%o → %s', (fields, message) => {
    expect(checkTransferForm(transfer(1, 1, 2, fields))).toBe(message);
  });
});

describe('transfers between accounts', () => {
  it('moves the amount between both balances and records the fee as an expense of the month', async () => {
    const { projectId, mvola, bni } = await givenTwoAccounts();
    const before = await monthAvailability(projectId, '2025-03');
    await recordTransfer(transfer(projectId, mvola, bni, { fee: 1500, note: 'pour l’écolage' }));

    expect(await balances(projectId)).toEqual({ MVola: 40000, BNI: 60000 });
    const after = await monthAvailability(projectId, '2025-03');
    expect(after.expense - before.expense).toBe(1500);
    expect(await select('SELECT label,amount,nature FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([
      { label: 'Frais de transfert', amount: 1500, nature: 'expense' },
    ]);
    const movements = await listBankMovements(projectId, '2025-03-01', '2025-03-31');
    expect(movements.map((m) => [m.bank_name, m.type, m.amount, m.description]).sort()).toEqual([
      ['BNI', 'deposit', 60000, 'Virement depuis MVola 034'],
      ['MVola', 'withdrawal', 60000, 'Virement vers BNI 001'],
    ]);
    const [listed] = await listTransfers(projectId, '2025-03-01', '2025-03-31');
    expect([listed.from_label, listed.to_label, listed.amount, listed.fee, listed.note]).toEqual([
      'MVola 034',
      'BNI 001',
      60000,
      1500,
      'pour l’écolage',
    ]);
  });

  it('refuses to take more than the source holds, with the withdrawal’s message, and writes nothing', async () => {
    const { projectId, mvola, bni } = await givenTwoAccounts(50000);
    const before = await rowsOf(projectId);
    await expect(recordTransfer(transfer(projectId, mvola, bni, { amount: 50001 }))).rejects.toBe(
      'Solde insuffisant. Solde disponible : 50000 Ar.',
    );
    expect(await rowsOf(projectId)).toEqual(before);
    await recordTransfer(transfer(projectId, mvola, bni, { amount: 50000 }));
    expect(await balances(projectId)).toEqual({ MVola: 0, BNI: 50000 });
  });

  it('refuses an account of another project and the same account twice', async () => {
    const { projectId, mvola } = await givenTwoAccounts();
    const other = await givenTwoAccounts();
    await expect(recordTransfer(transfer(projectId, mvola, other.bni))).rejects.toBe(ACCOUNT_NOT_IN_PROJECT);
    await expect(recordTransfer(transfer(projectId, mvola, mvola))).rejects.toBe(SAME_ACCOUNT);
    expect(await rowsOf(projectId)).toMatchObject({ transfers: 0, movements: 0 });
  });

  it('leaves nothing behind when the fee is refused', async () => {
    const { projectId, mvola, bni } = await givenTwoAccounts();
    await refusingInserts('actual_expenses', async () => {
      await expect(recordTransfer(transfer(projectId, mvola, bni, { fee: 500 }))).rejects.toMatch(/refusé pour le test/);
    });
    expect(await rowsOf(projectId)).toEqual({ transfers: 0, expenses: 0, movements: 0 });
    expect(await balances(projectId)).toEqual({ MVola: 100000, BNI: 0 });
  });

  it.each([
    ['the transfer', 'transfer'],
    ['one of its movements', 'movement'],
  ])('deleting %s removes both sides and the fee', async (_, what) => {
    const { projectId, mvola, bni } = await givenTwoAccounts();
    const id = await recordTransfer(transfer(projectId, mvola, bni, { fee: 700 }));
    if (what === 'transfer') await deleteTransfer(id);
    else await deleteBankMovement((await listBankMovements(projectId, '2025-03-01', '2025-03-31'))[0].id);
    expect(await rowsOf(projectId)).toEqual({ transfers: 0, expenses: 0, movements: 0 });
    expect(await balances(projectId)).toEqual({ MVola: 100000, BNI: 0 });
  });
});
