import { useState } from 'preact/hooks';
import { announce } from '../shell/notices';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { currentMonth, formatAriary, monthRange, toWholeAmount } from '../lib/helpers';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import { askConfirm, showMessage } from '../shell/dialogs';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { BankMovements } from './BankMovements';
import {
  INSTITUTION_TYPES,
  addBankAccount,
  bankTotals,
  createBankWithAccount,
  deleteBank,
  deleteBankAccount,
  institutionTypeLabel,
  listBankAccounts,
  listBanks,
  type Bank,
  type BankAccount,
} from './banks';
import { listBudgets } from './budgets';
import { listBankMovements } from './movements';
import { TransferPanel } from '../transfers/TransferPanel';

/** The account's fields as typed; both dialogs ask for them. */
interface AccountFieldValues {
  accountNumber: string;
  holder: string;
  openingBalance: string;
}

interface BankForm extends AccountFieldValues {
  name: string;
  institutionType: string;
}

interface AccountForm extends AccountFieldValues {
  bankId: string;
}

function AccountFields<T extends AccountFieldValues>({ form, setForm }: { form: T; setForm: (form: T) => void }) {
  return (
    <>
      <Field label="Numéro de compte">
        <input required value={form.accountNumber} onInput={(e) => setForm({ ...form, accountNumber: e.currentTarget.value })} />
      </Field>
      <Field label="Titulaire">
        <input value={form.holder} onInput={(e) => setForm({ ...form, holder: e.currentTarget.value })} />
      </Field>
      <Field label="Solde initial (Ar)">
        <input
          type="number"
          required
          min={0}
          step={1}
          value={form.openingBalance}
          onInput={(e) => setForm({ ...form, openingBalance: e.currentTarget.value })}
        />
      </Field>
    </>
  );
}

const NEW_BANK: BankForm = { name: '', institutionType: 'bank', accountNumber: '', holder: '', openingBalance: '0' };

/** SQLite's extended code for a UNIQUE refusal: a bank or account number that already exists. */
const isUniqueRefusal = (error: unknown) => String(error).includes('(code: 2067)');

export function BankPage({ projectId, version, onChange }: PageProps) {
  const [month, setMonth] = useState(currentMonth);
  const [bankFilter, setBankFilter] = useState(0);
  const { banks, accounts, movements, budgets } = useLoad(
    {
      banks: () => listBanks(projectId),
      accounts: () => listBankAccounts(projectId),
      movements: () => {
        const { from, to } = monthRange(month);
        return listBankMovements(projectId, from, to, bankFilter || null);
      },
      budgets: () => listBudgets(projectId, month),
    },
    [projectId, version, month, bankFilter],
    { quiet: true },
  );
  const [bankOpen, setBankOpen] = useState(false);
  const [bankForm, setBankForm] = useState<BankForm>(NEW_BANK);
  const [accountOpen, setAccountOpen] = useState(false);
  const [accountForm, setAccountForm] = useState<AccountForm>({ bankId: '', accountNumber: '', holder: '', openingBalance: '0' });

  const bankList: Bank[] = banks ?? [];
  const accountList: BankAccount[] = accounts ?? [];
  const hasAccount = accountList.length > 0;
  const totals = bankTotals(accountList);

  const openNewAccount = () => {
    setAccountForm({ bankId: String(bankList[0]?.id ?? ''), accountNumber: '', holder: '', openingBalance: '0' });
    setAccountOpen(true);
  };

  const submitBank = async (event: Event) => {
    event.preventDefault();
    try {
      await createBankWithAccount({
        projectId,
        name: bankForm.name,
        institutionType: bankForm.institutionType,
        accountNumber: bankForm.accountNumber,
        holder: bankForm.holder,
        openingBalance: toWholeAmount(bankForm.openingBalance),
      });
    } catch (error) {
      // A name already taken is refused by the database; the dialog keeps what was typed.
      if (!isUniqueRefusal(error)) void showMessage(String(error));
      return;
    }
    setBankOpen(false);
    setBankForm(NEW_BANK);
    announce('Banque enregistrée');
    onChange();
  };

  const submitAccount = async (event: Event) => {
    event.preventDefault();
    try {
      await addBankAccount(Number(accountForm.bankId), accountForm.accountNumber, accountForm.holder, toWholeAmount(accountForm.openingBalance));
    } catch (error) {
      if (!isUniqueRefusal(error)) void showMessage(String(error));
      return;
    }
    setAccountOpen(false);
    announce('Compte enregistré');
    onChange();
  };

  const removeBank = async (bank: Bank) => {
    if (!(await askConfirm(`Supprimer ${bank.name} ?`))) return;
    try {
      await deleteBank(bank.id);
    } catch {
      void showMessage('Cette banque contient des mouvements ou des budgets et ne peut pas être supprimée.');
      return;
    }
    announce('Banque supprimée');
    onChange();
  };

  const removeAccount = async (account: BankAccount) => {
    if (!(await askConfirm('Supprimer ce compte ?'))) return;
    try {
      await deleteBankAccount(account.id);
    } catch {
      void showMessage('Ce compte contient des mouvements ou est lié à un budget.');
      return;
    }
    announce('Compte supprimé');
    onChange();
  };

  return (
    <>
      {accounts !== undefined && !hasAccount && (
        <section class="panel first-bank">
          <h3>Première utilisation du module bancaire</h3>
          <p>Enregistrez obligatoirement votre première banque, MVola, OTIV ou autre institution, ainsi que son numéro de compte.</p>
          <button type="button" class="btn" onClick={() => setBankOpen(true)}>
            Enregistrer mon premier compte
          </button>
        </section>
      )}
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Banques et comptes d’épargne</h3>
            <small class="muted">Les banques restent séparées, avec un total général consolidé.</small>
          </div>
          <div>
            <button type="button" class="btn secondary" {...NEW_ENTRY_SHORTCUT} onClick={() => setBankOpen(true)}>
              + Nouvelle banque
            </button>
            {bankList.length > 0 && (
              <>
                {' '}
                <button type="button" class="btn secondary" onClick={openNewAccount}>
                  + Nouveau compte
                </button>
              </>
            )}
          </div>
        </div>
      </section>
      <div class="grid cards">
        <KpiCard label="Total toutes banques" value={totals.total} kind="saving" />
        {bankList.slice(0, 3).map((bank) => (
          <KpiCard key={bank.id} label={bank.name} value={totals.byBank.get(bank.id) ?? 0} />
        ))}
      </div>
      {bankList.map((bank) => (
        <section class="panel" key={bank.id}>
          <div class="panel-header">
            <div>
              <h3>{bank.name}</h3>
              <small class="muted">{institutionTypeLabel(bank.institution_type)}</small>
            </div>
            <button type="button" class="btn danger small" onClick={() => void removeBank(bank)}>
              Supprimer la banque
            </button>
          </div>
          <div class="grid bank-accounts">
            {accountList
              .filter((account) => account.bank_id === bank.id)
              .map((account) => (
                <div class="bank-account" key={account.id}>
                  <small>Compte n° {account.account_number}</small>
                  <b>{account.holder || 'Titulaire non précisé'}</b>
                  <strong>{formatAriary(account.balance)}</strong>
                  <div>
                    <button type="button" class="btn danger small" onClick={() => void removeAccount(account)}>
                      Supprimer
                    </button>
                  </div>
                </div>
              ))}
          </div>
        </section>
      ))}
      {accountList.length > 1 && <TransferPanel projectId={projectId} version={version} month={month} accounts={accountList} onChange={onChange} />}
      {hasAccount && (
        <BankMovements
          projectId={projectId}
          onChange={onChange}
          month={month}
          onMonthChange={setMonth}
          bankId={bankFilter}
          onBankChange={setBankFilter}
          banks={banks}
          accounts={accounts}
          movements={movements}
          budgets={budgets}
        />
      )}
      {bankOpen && (
        <Modal title={hasAccount ? 'Nouvelle banque ou institution' : 'Configurer le premier compte'} close={() => setBankOpen(false)}>
          <form class="form-grid" onSubmit={(event) => void submitBank(event)}>
            <Field label="Nom de la banque / institution">
              <input
                required
                placeholder="Ex. BNI, BOA, MVola, OTIV"
                value={bankForm.name}
                onInput={(e) => setBankForm({ ...bankForm, name: e.currentTarget.value })}
              />
            </Field>
            <Field label="Type">
              <select value={bankForm.institutionType} onChange={(e) => setBankForm({ ...bankForm, institutionType: e.currentTarget.value })}>
                {INSTITUTION_TYPES.map((type) => (
                  <option key={type.value} value={type.value}>
                    {type.choice}
                  </option>
                ))}
              </select>
            </Field>
            <AccountFields form={bankForm} setForm={setBankForm} />
            <div class="span-4 right">
              <button type="submit" class="btn">
                Enregistrer
              </button>
            </div>
          </form>
        </Modal>
      )}
      {accountOpen && (
        <Modal title="Ajouter un compte" close={() => setAccountOpen(false)}>
          <form class="form-grid" onSubmit={(event) => void submitAccount(event)}>
            <Field label="Banque">
              <select required value={accountForm.bankId} onChange={(e) => setAccountForm({ ...accountForm, bankId: e.currentTarget.value })}>
                {bankList.map((bank) => (
                  <option key={bank.id} value={String(bank.id)}>
                    {bank.name}
                  </option>
                ))}
              </select>
            </Field>
            <AccountFields form={accountForm} setForm={setAccountForm} />
            <div class="span-4 right">
              <button type="submit" class="btn">
                Ajouter le compte
              </button>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
