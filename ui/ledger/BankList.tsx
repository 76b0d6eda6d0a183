// One panel per bank, each with its accounts' tiles and balances, and the buttons that delete them.
import { formatAriary } from '../lib/helpers';
import { ActionButton, DELETING } from '../shell/ActionButton';
import type { Action } from '../shell/useAction';
import { institutionTypeLabel, type Bank, type BankAccount } from './banks';

export interface BankListProps {
  banks: Bank[];
  accounts: BankAccount[];
  removeBank: Action<[Bank]>;
  removeAccount: Action<[BankAccount]>;
}

export function BankList({ banks, accounts, removeBank, removeAccount }: BankListProps) {
  return (
    <>
      {banks.map((bank) => (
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
            {accounts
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
    </>
  );
}
