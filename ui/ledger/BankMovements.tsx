// The movements section of the bank page: the month's deposits and withdrawals, and the dialog
// that records one. The bank page owns the loads (its four lists load together) and hands them down.
import { useState } from 'preact/hooks';
import { currentMonth, formatAriary, formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { announce } from '../shell/notices';
import { MonthPicker } from '../shell/MonthPicker';
import { DateField } from '../shell/DateField';
import { showMessage } from '../shell/dialogs';
import { hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import type { Bank, BankAccount } from './banks';
import type { BudgetItem } from './budgets';
import { checkMovementForm, checkMovementSave } from './movementChecks';
import { deleteBankMovement, recordBankMovement, type BankMovement, type MovementType } from './movements';

export interface BankMovementsProps {
  projectId: number;
  onChange: () => void;
  /** The displayed month (YYYY-MM) and the bank filter (0 = every bank), both held by the bank page. */
  month: string;
  onMonthChange: (month: string) => void;
  bankId: number;
  onBankChange: (bankId: number) => void;
  /** listBanks, listBankAccounts, listBankMovements (month, filter) and listBudgets (month); undefined until arrived. */
  banks?: Bank[];
  accounts?: BankAccount[];
  movements?: BankMovement[];
  budgets?: BudgetItem[];
}

interface MovementForm {
  type: MovementType;
  accountId: string;
  date: string;
  amount: string;
  description: string;
  budgetId: string;
}

export function BankMovements({
  projectId,
  onChange,
  month,
  onMonthChange,
  bankId,
  onBankChange,
  banks,
  accounts,
  movements,
  budgets,
}: BankMovementsProps) {
  const [form, setForm] = useState<MovementForm | null>(null);
  const [errors, setErrors] = useState<FieldErrors>({});
  const accountList = accounts ?? [];

  const save = useAction(async () => {
    if (!form) return;
    const checked = checkMovementForm(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    const refused = checkMovementSave(checked.amount);
    if (refused) return showMessage(refused);
    const amount = checked.amount;
    try {
      await recordBankMovement({
        projectId,
        bankAccountId: Number(form.accountId),
        date: form.date,
        type: form.type,
        amount,
        description: form.description,
        budgetId: form.type === 'deposit' && form.budgetId ? Number(form.budgetId) : null,
      });
    } catch (error) {
      // The dialog keeps its values so the user can lower the amount or pick another account.
      return showRefusal(error);
    }
    setForm(null);
    announce(form.type === 'deposit' ? 'Dépôt enregistré' : 'Retrait enregistré');
    onChange();
  });

  const remove = useDeletion({
    question: 'Supprimer ce mouvement et son opération liée ?',
    remove: (movement: BankMovement) => deleteBankMovement(movement.id),
    done: 'Mouvement supprimé',
    onChange,
  });

  if (accountList.length === 0) return null;

  const savingBudgets = (budgets ?? []).filter((budget) => budget.nature === 'saving');
  const rows = movements ?? [];

  const open = (type: MovementType) => {
    setErrors({});
    setForm({
      type,
      accountId: String(accountList[0].id),
      date: month === currentMonth() ? todayInMadagascar() : `${month}-01`,
      amount: '',
      description: type === 'deposit' ? 'Épargne déposée' : 'Retrait bancaire',
      budgetId: '',
    });
  };

  const update = (changes: Partial<MovementForm>) => {
    setForm((current) => (current ? { ...current, ...changes } : current));
    setErrors((current) => withoutErrorsFor(current, changes));
  };

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Mouvements bancaires</h3>
            <small class="muted">Un dépôt devient une dépense d’épargne. Un retrait devient automatiquement une source de revenu.</small>
          </div>
          <div>
            <button type="button" class="btn" onClick={() => open('deposit')}>
              + Dépôt
            </button>{' '}
            <button type="button" class="btn secondary" onClick={() => open('withdrawal')}>
              − Retrait
            </button>
          </div>
        </div>
        <div class="toolbar">
          <MonthPicker label="Mois des mouvements" value={month} onChange={onMonthChange} />
          <select
            aria-label="Filtrer par banque"
            value={String(bankId)}
            onChange={(event) => onBankChange(Number(event.currentTarget.value))}
          >
            <option value="0">Toutes les banques</option>
            {(banks ?? []).map((bank) => (
              <option key={bank.id} value={String(bank.id)}>
                {bank.name}
              </option>
            ))}
          </select>
        </div>
      </section>

      <section class="panel">
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>Banque</th>
                <th class="optional">Compte</th>
                <th>Opération</th>
                <th>Description</th>
                <th class="num">Montant</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {rows.length === 0 ? (
                <tr>
                  <td colSpan={7}>
                    <EmptyState />
                  </td>
                </tr>
              ) : (
                rows.map((movement) => {
                  const deposit = movement.type === 'deposit';
                  return (
                    <tr key={movement.id}>
                      <td class="date">{formatDisplayDate(movement.date)}</td>
                      <td>{movement.bank_name}</td>
                      <td class="optional">{movement.account_number}</td>
                      <td>{deposit ? <span class="pill income">Dépôt</span> : <span class="pill expense">Retrait</span>}</td>
                      <td>{movement.description}</td>
                      <td class={deposit ? 'num ok' : 'num bad'}>
                        <strong>{`${deposit ? '+ ' : '− '}${formatAriary(movement.amount)}`}</strong>
                      </td>
                      <td>
                        <ActionButton
                          cls="btn danger small"
                          busy={remove.runningFor(movement)}
                          disabled={remove.busy}
                          busyLabel={DELETING}
                          onClick={() => void remove.run(movement)}
                        >
                          Supprimer
                        </ActionButton>
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        </div>
      </section>

      {form && (
        <Modal title={form.type === 'deposit' ? 'Nouveau dépôt' : 'Nouveau retrait'} close={() => setForm(null)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save.run();
            }}
          >
            <Field label="Compte" error={errors.accountId}>
              <select required value={form.accountId} onChange={(e) => update({ accountId: e.currentTarget.value })}>
                {accountList.map((account) => (
                  <option key={account.id} value={String(account.id)}>
                    {`${account.bank_name} · ${account.account_number} · ${formatAriary(account.balance)}`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Date" error={errors.date}>
              <DateField required value={form.date} onChange={(date) => update({ date })} />
            </Field>
            <Field label="Montant (Ar)" error={errors.amount}>
              <input
                type="text"
                inputMode="numeric"
                required
                value={form.amount}
                onInput={(e) => update({ amount: e.currentTarget.value })}
              />
            </Field>
            {form.type === 'deposit' && (
              <Field label="Budget d’épargne associé">
                <select value={form.budgetId} onChange={(e) => update({ budgetId: e.currentTarget.value })}>
                  <option value="">Sans budget associé</option>
                  {savingBudgets.map((budget) => (
                    <option key={budget.id} value={String(budget.id)}>
                      {budget.category}
                    </option>
                  ))}
                </select>
              </Field>
            )}
            <Field label="Description" cls="span-2" error={errors.description}>
              <input required value={form.description} onInput={(e) => update({ description: e.currentTarget.value })} />
            </Field>
            <div class="notice span-4">
              {form.type === 'deposit'
                ? 'Ce dépôt diminuera le montant disponible de la famille et augmentera le solde bancaire.'
                : 'Ce retrait diminuera le solde bancaire et sera ajouté aux sources de revenus du mois.'}
            </div>
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                Enregistrer
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
