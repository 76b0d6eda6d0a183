import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  addBankAccount,
  bankTotals,
  createBankWithAccount,
  deleteBank,
  deleteBankAccount,
  institutionTypeLabel,
  listAccountChoices,
  listBankAccounts,
  listBanks,
  type BankAccount,
} from '../../ui/ledger/banks';
import { execute, select } from '../../ui/store/gateway';
import { givenAccount, givenBank, givenBudget, givenExpense, givenMovement, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(() => store.dispose());

const countRows = async (table: 'banks' | 'bank_accounts') => (await select(`SELECT COUNT(*) count FROM ${table}`))[0].count as number;

describe('orderings', () => {
  it('lists banks by name in French order', async () => {
    const projectId = await givenProject();
    for (const name of ['OTIV', 'banque populaire', 'Épargne rurale', 'BOA', 'MVola', 'BNI', 'Zina']) await givenBank({ projectId, name });
    expect((await listBanks(projectId)).map((bank) => bank.name)).toEqual([
      'banque populaire',
      'BNI',
      'BOA',
      'Épargne rurale',
      'MVola',
      'OTIV',
      'Zina',
    ]);
  });

  it.each([
    ['listBankAccounts', listBankAccounts],
    ['listAccountChoices', listAccountChoices],
  ])('%s lists accounts by bank name, then by account number as text', async (_name, list) => {
    const projectId = await givenProject();
    const boa = await givenBank({ projectId, name: 'BOA' });
    const bni = await givenBank({ projectId, name: 'BNI' });
    for (const number of ['9', '10', 'a1', 'B2']) await givenAccount({ projectId, bankId: boa, number });
    await givenAccount({ projectId, bankId: bni, number: '99' });
    const other = await givenProject();
    await givenAccount({ projectId: other, number: '1' });
    expect((await list(projectId)).map((account) => `${account.bank_name} ${account.account_number}`)).toEqual([
      'BNI 99',
      'BOA 10',
      'BOA 9',
      'BOA B2',
      'BOA a1',
    ]);
  });

  it('offers for choice the same accounts, ids and names as the full list, an inactive one and one with movements too', async () => {
    const projectId = await givenProject();
    const { accountId, bankId } = await givenAccount({ projectId, opening: 5000 });
    const { accountId: closed } = await givenAccount({ projectId, bankId, number: '2' });
    await execute('UPDATE bank_accounts SET active=0 WHERE id=?', [closed]);
    await givenMovement({ accountId, type: 'deposit', amount: 700 });
    const full = (await listBankAccounts(projectId)).map(({ id, bank_name, account_number }) => ({ id, bank_name, account_number }));
    expect(full).toHaveLength(2);
    expect(await listAccountChoices(projectId)).toEqual(full);
  });
});

describe('balances', () => {
  it('adds deposits and takes withdrawals whatever their dates', async () => {
    const projectId = await givenProject();
    const { accountId, bankId } = await givenAccount({ projectId, opening: 250000, holder: 'Rasoa' });
    const { accountId: untouched } = await givenAccount({ projectId, bankId, opening: 1000 });
    expect((await listBankAccounts(projectId)).find((a) => a.id === accountId)?.balance).toBe(250000);

    await givenMovement({ accountId, type: 'deposit', amount: 50000, date: '2031-12-31' });
    await givenMovement({ accountId, type: 'withdrawal', amount: 20000, date: '1999-01-01' });
    const accounts = await listBankAccounts(projectId);
    expect(accounts.find((a) => a.id === accountId)).toMatchObject({
      balance: 280000,
      holder: 'Rasoa',
      institution_type: 'bank',
      opening_balance: 250000,
    });
    expect(accounts.find((a) => a.id === untouched)?.balance).toBe(1000);
  });

  it('totals each bank and every account', () => {
    const account = (bank_id: number, balance: number) => ({ bank_id, balance }) as BankAccount;
    const { total, byBank } = bankTotals([account(1, 250000), account(2, -4000), account(1, 30000)]);
    expect(total).toBe(276000);
    expect([...byBank]).toEqual([
      [1, 280000],
      [2, -4000],
    ]);
  });

  it.each([
    ['bank', 'Banque'],
    ['mobile_money', 'Mobile Money'],
    ['microfinance', 'Microfinance / OTIV'],
    ['other', 'Autre institution'],
    ['coopérative', 'Banque'],
  ])('labels the institution type %s as %s', (type, label) => {
    expect(institutionTypeLabel(type)).toBe(label);
  });
});

describe('creating banks and accounts', () => {
  it('creates a bank with its first account, texts trimmed', async () => {
    const projectId = await givenProject();
    const bankId = await createBankWithAccount({
      projectId,
      name: '  BNI ',
      institutionType: 'mobile_money',
      accountNumber: ' 0001 ',
      holder: ' Rabe ',
      openingBalance: 5000,
    });
    expect(await listBanks(projectId)).toMatchObject([{ id: bankId, name: 'BNI', institution_type: 'mobile_money' }]);
    expect(await listBankAccounts(projectId)).toMatchObject([{ bank_id: bankId, account_number: '0001', holder: 'Rabe', balance: 5000 }]);
  });

  it('refuses a second bank of the same name in the project and writes nothing', async () => {
    const projectId = await givenProject();
    await createBankWithAccount({ projectId, name: 'BNI', institutionType: 'bank', accountNumber: '1', holder: '', openingBalance: 0 });
    const [banks, accounts] = [await countRows('banks'), await countRows('bank_accounts')];

    await expect(
      createBankWithAccount({ projectId, name: ' BNI ', institutionType: 'bank', accountNumber: '2', holder: '', openingBalance: 10 }),
    ).rejects.toMatch(/^error returned from database: \(code: 2067\) UNIQUE constraint failed: banks\.project_id, banks\.name/);
    expect([await countRows('banks'), await countRows('bank_accounts')]).toEqual([banks, accounts]);

    // Another project may have its own BNI.
    await expect(
      createBankWithAccount({
        projectId: await givenProject(),
        name: 'BNI',
        institutionType: 'bank',
        accountNumber: '1',
        holder: '',
        openingBalance: 0,
      }),
    ).resolves.toBeGreaterThan(0);
  });

  it('adds accounts to a bank, refusing a number it already holds', async () => {
    const projectId = await givenProject();
    const bankId = await givenBank({ projectId, name: 'BOA' });
    await addBankAccount(bankId, ' 77 ', ' Soa ', 300);
    await expect(addBankAccount(bankId, '77', '', 0)).rejects.toMatch(/\(code: 2067\)/);
    expect(await listBankAccounts(projectId)).toMatchObject([{ account_number: '77', holder: 'Soa', balance: 300 }]);
  });
});

describe('deleting', () => {
  it.each([
    ['a movement', async (projectId: number, accountId: number) => void (await givenMovement({ accountId, type: 'deposit', amount: 10 }))],
    [
      'a saving budget',
      async (projectId: number, accountId: number) =>
        void (await givenBudget({ projectId, month: '2025-03', nature: 'saving', savingsAccountId: accountId })),
    ],
    [
      'a saving expense',
      async (projectId: number, accountId: number) =>
        void (await givenExpense({ projectId, date: '2025-03-02', amount: 10, nature: 'saving', bankAccountId: accountId })),
    ],
  ])('refuses to delete an account named by %s, and its bank', async (_what, nameIt) => {
    const projectId = await givenProject();
    const { bankId, accountId } = await givenAccount({ projectId, opening: 100 });
    await nameIt(projectId, accountId);

    await expect(deleteBankAccount(accountId)).rejects.toMatch(/\(code: 787\) FOREIGN KEY constraint failed/);
    await expect(deleteBank(bankId)).rejects.toMatch(/\(code: 787\)/);
    expect((await listBankAccounts(projectId)).map((account) => account.id)).toEqual([accountId]);
    expect((await listBanks(projectId)).map((bank) => bank.id)).toEqual([bankId]);
  });

  it('deletes a free account, and a bank with all its accounts', async () => {
    const projectId = await givenProject();
    const { bankId, accountId } = await givenAccount({ projectId });
    await givenAccount({ projectId, bankId });
    await deleteBankAccount(accountId);
    expect(await listBankAccounts(projectId)).toHaveLength(1);
    expect(await listBanks(projectId)).toHaveLength(1);
    await deleteBank(bankId);
    expect(await listBanks(projectId)).toEqual([]);
    expect(await select('SELECT id FROM bank_accounts WHERE bank_id=?', [bankId])).toEqual([]);
  });
});

describe('a bank with its first account', () => {
  it('is not created at all when its account is refused', async () => {
    const projectId = await givenProject();
    // The page refuses a negative balance before writing, so the database refuses the account itself.
    await execute(
      "CREATE TRIGGER refuse_bfv BEFORE INSERT ON bank_accounts WHEN NEW.account_number='001-BFV' BEGIN SELECT RAISE(ABORT,'refused'); END",
    );
    let refusal: string;
    try {
      refusal = await createBankWithAccount({
        projectId,
        name: 'BFV',
        institutionType: 'bank',
        accountNumber: '001-BFV',
        holder: '',
        openingBalance: 5,
      }).then(
        () => 'created',
        (error: unknown) => String(error),
      );
    } finally {
      await execute('DROP TRIGGER refuse_bfv');
    }
    expect(refusal).toMatch(/^error returned from database: \(code: 1811\) refused/);
    expect(await listBanks(projectId)).toEqual([]);
  });
});
