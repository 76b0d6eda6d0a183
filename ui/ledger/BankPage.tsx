import { useEffect, useState } from 'preact/hooks';
import { currentMonth, formatAriary, monthRange } from '../lib/helpers';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { announce } from '../shell/notices';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import { askConfirm, showMessage } from '../shell/dialogs';
import { hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import type { PageProps } from '../shell/pageProps';
import { describeRefusal, showRefusal, type Refusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useLoad } from '../shell/useLoad';
import { checkAccountForm, checkBankForm } from './bankChecks';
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
import { RefusalNote } from '../shell/RefusalNote';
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

function AccountFields({ form, edit, errors }: { form: AccountFieldValues; edit: (changes: Partial<AccountFieldValues>) => void; errors: FieldErrors }) {
  return (
    <>
      <Field label="Numéro de compte" error={errors.accountNumber}>
        <input required value={form.accountNumber} onInput={(e) => edit({ accountNumber: e.currentTarget.value })} />
      </Field>
      <Field label="Titulaire">
        <input value={form.holder} onInput={(e) => edit({ holder: e.currentTarget.value })} />
      </Field>
      <Field label="Solde initial (Ar)" error={errors.openingBalance}>
        <input type="text" inputMode="numeric" value={form.openingBalance} onInput={(e) => edit({ openingBalance: e.currentTarget.value })} />
      </Field>
    </>
  );
}

const NEW_BANK: BankForm = { name: '', institutionType: 'bank', accountNumber: '', holder: '', openingBalance: '0' };

export function BankPage({ projectId, version, onChange }: PageProps) {
  const [month, setMonth] = useState(currentMonth);
  const [bankFilter, setBankFilter] = useState(0);
  const { banks, accounts, movements, budgets } = useLoad(
    () => ({
      banks: () => listBanks(projectId),
      accounts: () => listBankAccounts(projectId),
      movements: () => {
        const { from, to } = monthRange(month);
        return listBankMovements(projectId, from, to, bankFilter || null);
      },
      budgets: () => listBudgets(projectId, month),
    }),
    [projectId, month, bankFilter],
    { quiet: true, reloadOn: [version] },
  );
  const [bankOpen, setBankOpen] = useState(false);
  const [bankForm, setBankForm] = useState<BankForm>(NEW_BANK);
  const [bankRefusal, setBankRefusal] = useState<Refusal | null>(null);
  // A dialog opened afresh starts without the last one's refusal.
  useEffect(() => setBankRefusal(null), [bankOpen]);
  const [accountOpen, setAccountOpen] = useState(false);
  const [accountForm, setAccountForm] = useState<AccountForm>({ bankId: '', accountNumber: '', holder: '', openingBalance: '0' });
  const [errors, setErrors] = useState<FieldErrors>({});
  const editBank = (changes: Partial<BankForm>) => {
    setBankForm({ ...bankForm, ...changes });
    setErrors(withoutErrorsFor(errors, changes));
  };
  const editAccount = (changes: Partial<AccountForm>) => {
    setAccountForm({ ...accountForm, ...changes });
    setErrors(withoutErrorsFor(errors, changes));
  };
  const openNewBank = () => {
    setErrors({});
    setBankOpen(true);
  };

  const bankList: Bank[] = banks ?? [];
  const accountList: BankAccount[] = accounts ?? [];
  const hasAccount = accountList.length > 0;
  const totals = bankTotals(accountList);

  const openNewAccount = () => {
    setAccountForm({ bankId: String(bankList[0]?.id ?? ''), accountNumber: '', holder: '', openingBalance: '0' });
    setErrors({});
    setAccountOpen(true);
  };

  const saveBank = useAction(async () => {
    const checked = checkBankForm(bankForm);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    setBankRefusal(null);
    try {
      await createBankWithAccount({
        projectId,
        name: bankForm.name,
        institutionType: bankForm.institutionType,
        accountNumber: bankForm.accountNumber,
        holder: bankForm.holder,
        openingBalance: checked.openingBalance,
      });
    } catch (error) {
      // Nothing was written (neither the bank nor its account); the dialog keeps what was typed
      // and says why, a name already taken included.
      setBankRefusal(describeRefusal(error));
      return;
    }
    setBankOpen(false);
    setBankForm(NEW_BANK);
    announce('Banque enregistrée');
    onChange();
  });

  const saveAccount = useAction(async () => {
    const checked = checkAccountForm(accountForm);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      await addBankAccount(Number(accountForm.bankId), accountForm.accountNumber, accountForm.holder, checked.openingBalance);
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setAccountOpen(false);
    announce('Compte enregistré');
    onChange();
  });

  const removeBank = useAction(async (bank: Bank) => {
    if (!(await askConfirm(`Supprimer ${bank.name} ?`))) return;
    try {
      await deleteBank(bank.id);
    } catch {
      void showMessage('Cette banque contient des mouvements ou des budgets et ne peut pas être supprimée.');
      return;
    }
    announce('Banque supprimée');
    onChange();
  });

  const removeAccount = useAction(async (account: BankAccount) => {
    if (!(await askConfirm('Supprimer ce compte ?'))) return;
    try {
      await deleteBankAccount(account.id);
    } catch {
      void showMessage('Ce compte contient des mouvements ou est lié à un budget.');
      return;
    }
    announce('Compte supprimé');
    onChange();
  });

  return (
    <>
      {accounts !== undefined && !hasAccount && (
        <section class="panel first-bank">
          <h3>Première utilisation du module bancaire</h3>
          <p>Enregistrez obligatoirement votre première banque, MVola, OTIV ou autre institution, ainsi que son numéro de compte.</p>
          <button type="button" class="btn" onClick={openNewBank}>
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
            <button type="button" class="btn secondary" {...NEW_ENTRY_SHORTCUT} onClick={openNewBank}>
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
            <ActionButton
              cls="btn danger small"
              busy={removeBank.runningFor(bank)}
              disabled={removeBank.busy}
              busyLabel={DELETING}
              onClick={() => void removeBank.run(bank)}
            >
              Supprimer la banque
            </ActionButton>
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
                    <ActionButton
                      cls="btn danger small"
                      busy={removeAccount.runningFor(account)}
                      disabled={removeAccount.busy}
                      busyLabel={DELETING}
                      onClick={() => void removeAccount.run(account)}
                    >
                      Supprimer
                    </ActionButton>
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
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void saveBank.run();
            }}
          >
            <Field label="Nom de la banque / institution" error={errors.name}>
              <input required placeholder="Ex. BNI, BOA, MVola, OTIV" value={bankForm.name} onInput={(e) => editBank({ name: e.currentTarget.value })} />
            </Field>
            <Field label="Type">
              <select value={bankForm.institutionType} onChange={(e) => editBank({ institutionType: e.currentTarget.value })}>
                {INSTITUTION_TYPES.map((type) => (
                  <option key={type.value} value={type.value}>
                    {type.choice}
                  </option>
                ))}
              </select>
            </Field>
            <AccountFields form={bankForm} edit={editBank} errors={errors} />
            <RefusalNote refusal={bankRefusal} />
            <div class="span-4 right">
              <ActionButton type="submit" busy={saveBank.busy} busyLabel={SAVING}>
                Enregistrer
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
      {accountOpen && (
        <Modal title="Ajouter un compte" close={() => setAccountOpen(false)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void saveAccount.run();
            }}
          >
            <Field label="Banque" error={errors.bankId}>
              <select required value={accountForm.bankId} onChange={(e) => editAccount({ bankId: e.currentTarget.value })}>
                {bankList.map((bank) => (
                  <option key={bank.id} value={String(bank.id)}>
                    {bank.name}
                  </option>
                ))}
              </select>
            </Field>
            <AccountFields form={accountForm} edit={editAccount} errors={errors} />
            <div class="span-4 right">
              <ActionButton type="submit" busy={saveAccount.busy} busyLabel={SAVING}>
                Ajouter le compte
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
