import { useState } from 'preact/hooks';
import { currentMonth, monthRange } from '../lib/helpers';
import { announce } from '../shell/notices';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { KpiCard } from '../shell/KpiCard';
import { askConfirm, showMessage } from '../shell/dialogs';
import type { PageProps } from '../shell/pageProps';
import { useAction } from '../shell/useAction';
import { useLoad } from '../shell/useLoad';
import { AccountDialog, BankDialog, NEW_BANK, type BankForm } from './BankDialogs';
import { BankList } from './BankList';
import { BankMovements } from './BankMovements';
import { bankTotals, deleteBank, deleteBankAccount, listBankAccounts, listBanks, type Bank, type BankAccount } from './banks';
import { listBudgets } from './budgets';
import { listBankMovements } from './movements';
import { TransferPanel } from '../transfers/TransferPanel';
import { listTransfers } from '../transfers/transfers';

export function BankPage({ projectId, version, onChange }: PageProps) {
  const [month, setMonth] = useState(currentMonth);
  const [bankFilter, setBankFilter] = useState(0);
  // Every list of the page in one round trip; the transfers are read even before the page knows
  // whether it has two accounts to show them for, rather than in a second trip once it does.
  const { banks, accounts, movements, budgets, transfers } = useLoad(
    () => {
      const { from, to } = monthRange(month);
      return {
        banks: () => listBanks(projectId),
        accounts: () => listBankAccounts(projectId),
        movements: () => listBankMovements(projectId, from, to, bankFilter || null),
        budgets: () => listBudgets(projectId, month),
        transfers: () => listTransfers(projectId, from, to),
      };
    },
    [projectId, month, bankFilter],
    { quiet: true, reloadOn: [version] },
  );
  const [bankOpen, setBankOpen] = useState(false);
  const [bankForm, setBankForm] = useState<BankForm>(NEW_BANK);
  const [accountOpen, setAccountOpen] = useState(false);
  const openNewBank = () => setBankOpen(true);
  const openNewAccount = () => setAccountOpen(true);

  const bankList: Bank[] = banks ?? [];
  const accountList: BankAccount[] = accounts ?? [];
  const hasAccount = accountList.length > 0;
  const totals = bankTotals(accountList);

  const bankSaved = () => {
    setBankOpen(false);
    setBankForm(NEW_BANK);
    announce('Banque enregistrée');
    onChange();
  };

  const accountSaved = () => {
    setAccountOpen(false);
    announce('Compte enregistré');
    onChange();
  };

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
      <BankList banks={bankList} accounts={accountList} removeBank={removeBank} removeAccount={removeAccount} />
      {accountList.length > 1 && (
        <TransferPanel projectId={projectId} transfers={transfers ?? []} accounts={accountList} onChange={onChange} />
      )}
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
        <BankDialog
          projectId={projectId}
          hasAccount={hasAccount}
          form={bankForm}
          onFormChange={(changes) => setBankForm((current) => ({ ...current, ...changes }))}
          close={() => setBankOpen(false)}
          onSaved={bankSaved}
        />
      )}
      {accountOpen && <AccountDialog banks={bankList} close={() => setAccountOpen(false)} onSaved={accountSaved} />}
    </>
  );
}
