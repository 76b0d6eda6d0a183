import { useState } from 'preact/hooks';
import { DateField } from '../shell/DateField';
import { formatAriary, formatDisplayDate, monthRange, todayInMadagascar, toWholeAmount } from '../lib/helpers';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { askConfirm, showMessage } from '../shell/dialogs';
import { useLoad } from '../shell/useLoad';
import { useRunOnce } from '../shell/useRunOnce';
import type { BankAccount } from '../ledger/banks';
import { deleteTransfer, listTransfers, recordTransfer, type AccountTransfer } from './transfers';

interface TransferForm {
  date: string;
  fromAccountId: string;
  toAccountId: string;
  amount: string;
  fee: string;
  note: string;
}

interface TransferPanelProps {
  projectId: number;
  version: number;
  month: string;
  accounts: BankAccount[];
  onChange: () => void;
}

const accountName = (account: BankAccount) => `${account.bank_name} — ${account.account_number} (${formatAriary(account.balance)})`;

/** "Virement entre comptes" on the bank page: the month's transfers and the dialog that makes one. */
export function TransferPanel({ projectId, version, month, accounts, onChange }: TransferPanelProps) {
  const { transfers = [] } = useLoad(
    {
      transfers: () => {
        const { from, to } = monthRange(month);
        return listTransfers(projectId, from, to);
      },
    },
    [projectId, version, month],
    { quiet: true },
  );
  const [form, setForm] = useState<TransferForm | null>(null);
  const { busy, runOnce } = useRunOnce();

  const start = () =>
    setForm({
      date: todayInMadagascar(),
      fromAccountId: String(accounts[0]?.id ?? ''),
      toAccountId: String(accounts[1]?.id ?? ''),
      amount: '',
      fee: '0',
      note: '',
    });

  const submit = (event: Event) => {
    event.preventDefault();
    if (!form) return;
    void runOnce(async () => {
      try {
        await recordTransfer({
          projectId,
          date: form.date,
          fromAccountId: Number(form.fromAccountId),
          toAccountId: Number(form.toAccountId),
          amount: toWholeAmount(form.amount),
          fee: toWholeAmount(form.fee),
          note: form.note,
        });
      } catch (error) {
        void showMessage(String(error));
        return;
      }
      setForm(null);
      onChange();
    });
  };

  const remove = async (transfer: AccountTransfer) => {
    if (!(await askConfirm('Supprimer ce virement ? Ses deux mouvements et ses frais seront supprimés.'))) return;
    try {
      await deleteTransfer(transfer.id);
    } catch (error) {
      void showMessage(String(error));
      return;
    }
    onChange();
  };

  return (
    <section class="panel transfers">
      <div class="panel-header">
        <div>
          <h3>Virements entre comptes</h3>
          <small class="muted">Les deux comptes changent ensemble ; les frais sont une dépense du mois.</small>
        </div>
        <button type="button" class="btn secondary" onClick={start}>
          Virement entre comptes
        </button>
      </div>
      {transfers.length > 0 && (
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>De</th>
                <th>Vers</th>
                <th class="num">Montant</th>
                <th class="num">Frais</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {transfers.map((transfer) => (
                <tr key={transfer.id}>
                  <td class="date">{formatDisplayDate(transfer.date)}</td>
                  <td>{transfer.from_label}</td>
                  <td>{transfer.to_label}</td>
                  <td class="num">
                    <strong>{formatAriary(transfer.amount)}</strong>
                  </td>
                  <td class="num">{transfer.fee ? formatAriary(transfer.fee) : '—'}</td>
                  <td>
                    <button type="button" class="btn danger small" onClick={() => void remove(transfer)}>
                      Supprimer
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {form && (
        <Modal title="Virement entre comptes" close={() => setForm(null)}>
          <form class="form-grid" onSubmit={submit}>
            <Field label="Date">
              <DateField required value={form.date} onChange={(date) => setForm({ ...form, date })} />
            </Field>
            <Field label="Depuis le compte" cls="span-2">
              <select value={form.fromAccountId} onChange={(e) => setForm({ ...form, fromAccountId: e.currentTarget.value })}>
                {accounts.map((account) => (
                  <option key={account.id} value={String(account.id)}>
                    {accountName(account)}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Vers le compte" cls="span-2">
              <select value={form.toAccountId} onChange={(e) => setForm({ ...form, toAccountId: e.currentTarget.value })}>
                {accounts.map((account) => (
                  <option key={account.id} value={String(account.id)}>
                    {accountName(account)}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Montant (Ar)">
              <input type="number" required min={1} step={1} value={form.amount} onInput={(e) => setForm({ ...form, amount: e.currentTarget.value })} />
            </Field>
            <Field label="Frais de transfert (Ar)">
              <input type="number" min={0} step={1} value={form.fee} onInput={(e) => setForm({ ...form, fee: e.currentTarget.value })} />
            </Field>
            <Field label="Note (facultatif)" cls="span-2">
              <input value={form.note} onInput={(e) => setForm({ ...form, note: e.currentTarget.value })} />
            </Field>
            <div class="span-4 right">
              <button type="submit" class="btn" disabled={busy}>
                Effectuer le virement
              </button>
            </div>
          </form>
        </Modal>
      )}
    </section>
  );
}
