import { useState } from 'preact/hooks';
import { formatAriary, formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import { checkDate, readTypedAmount } from '../lib/inputChecks';
import { collectErrors, hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import { showRefusal } from '../shell/refusals';
import { DateField } from '../shell/DateField';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { ActionButton, SAVING } from '../shell/ActionButton';
import { askConfirm } from '../shell/dialogs';
import { useRunOnce } from '../shell/useRunOnce';
import type { BankAccount } from '../ledger/banks';
import { deleteTransfer, recordTransfer, type AccountTransfer } from './transfers';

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
  /** The displayed month's transfers, read by the bank page with its other lists. */
  transfers: AccountTransfer[];
  accounts: BankAccount[];
  onChange: () => void;
}

const accountName = (account: BankAccount) => `${account.bank_name} — ${account.account_number} (${formatAriary(account.balance)})`;

/** "Virement entre comptes" on the bank page: the month's transfers and the dialog that makes one. */
export function TransferPanel({ projectId, transfers, accounts, onChange }: TransferPanelProps) {
  const [form, setForm] = useState<TransferForm | null>(null);
  const { busy, runOnce } = useRunOnce();
  const [errors, setErrors] = useState<FieldErrors>({});
  const edit = (changes: Partial<TransferForm>) => {
    setForm((current) => (current ? { ...current, ...changes } : current));
    setErrors((current) => withoutErrorsFor(current, changes));
  };

  const start = () => {
    setErrors({});
    setForm({
      date: todayInMadagascar(),
      fromAccountId: String(accounts[0]?.id ?? ''),
      toAccountId: String(accounts[1]?.id ?? ''),
      amount: '',
      fee: '0',
      note: '',
    });
  };

  const submit = (event: Event) => {
    event.preventDefault();
    if (!form) return;
    void runOnce(async () => {
      const amount = readTypedAmount(form.amount);
      const fee = readTypedAmount(form.fee, 0);
      const checked = collectErrors({ date: checkDate(form.date), amount: amount.error, fee: fee.error });
      setErrors(checked);
      if (hasErrors(checked)) return;
      try {
        await recordTransfer({
          projectId,
          date: form.date,
          fromAccountId: Number(form.fromAccountId),
          toAccountId: Number(form.toAccountId),
          amount: amount.amount ?? 0,
          fee: fee.amount ?? 0,
          note: form.note,
        });
      } catch (error) {
        void showRefusal(error);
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
      void showRefusal(error, 'delete');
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
          <form class="form-grid" noValidate onSubmit={submit}>
            <Field label="Date" error={errors.date}>
              <DateField required value={form.date} onChange={(date) => edit({ date })} />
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
            <Field label="Montant (Ar)" error={errors.amount}>
              <input
                type="text"
                inputMode="numeric"
                required
                value={form.amount}
                onInput={(e) => edit({ amount: e.currentTarget.value })}
              />
            </Field>
            <Field label="Frais de transfert (Ar)" error={errors.fee}>
              <input type="text" inputMode="numeric" value={form.fee} onInput={(e) => edit({ fee: e.currentTarget.value })} />
            </Field>
            <Field label="Note (facultatif)" cls="span-2">
              <input value={form.note} onInput={(e) => setForm({ ...form, note: e.currentTarget.value })} />
            </Field>
            <div class="span-4 right">
              <ActionButton type="submit" busy={busy} busyLabel={SAVING}>
                Effectuer le virement
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </section>
  );
}
