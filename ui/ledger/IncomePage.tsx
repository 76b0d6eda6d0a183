import { useMemo, useState } from 'preact/hooks';
import { formatAriary, formatDisplayDate, currentMonth, sourceTypeLabel, todayInMadagascar } from '../lib/helpers';
import { matchesSearch, searchPattern } from '../lib/search';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { announce } from '../shell/notices';
import { MonthPicker } from '../shell/MonthPicker';
import { DateField } from '../shell/DateField';
import { NEW_ENTRY_SHORTCUT, SEARCH_SHORTCUT } from '../shell/shortcuts';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import { showMessage } from '../shell/dialogs';
import { hasErrors } from '../shell/fieldErrors';
import { useFieldForm } from '../shell/useFieldForm';
import type { PageProps } from '../shell/pageProps';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import { useLoad } from '../shell/useLoad';
import {
  INCOME_TYPE_CHOICES,
  createIncome,
  deleteIncome,
  listIncomes,
  monthAvailability,
  updateIncome,
  type IncomeSource,
  type MonthAvailability,
} from './income';
import { checkIncomeForm, checkIncomeSave } from './incomeChecks';

interface IncomeForm {
  date: string;
  sourceType: string;
  label: string;
  amount: string;
  note: string;
}

const NO_MONEY: MonthAvailability = { carryIn: 0, income: 0, expense: 0, available: 0 };

export function IncomePage({ projectId, version, onChange }: PageProps) {
  const [month, setMonth] = useState(currentMonth);
  const [search, setSearch] = useState('');
  const { incomes: monthIncomes = [], availability = NO_MONEY } = useLoad(
    () => ({
      incomes: () => listIncomes(projectId, month),
      availability: () => monthAvailability(projectId, month),
    }),
    [projectId, month],
    { reloadOn: [version] },
  );
  // The month's list is read once; a keystroke filters it here, ignoring case and accents.
  const incomes = useMemo(() => {
    const pattern = searchPattern(search);
    return monthIncomes.filter((income) => matchesSearch(pattern, [income.label, income.note]));
  }, [monthIncomes, search]);
  // null: closed; 0: a new income; otherwise the id of the income being changed.
  const [editingId, setEditingId] = useState<number | null>(null);
  const { form, errors, setErrors, edit, reset } = useFieldForm<IncomeForm>({
    date: '',
    sourceType: 'monthly_income',
    label: '',
    amount: '',
    note: '',
  });

  const listedTotal = incomes.reduce((sum, income) => sum + Number(income.amount), 0);

  const startNew = () => {
    const date = month === currentMonth() ? todayInMadagascar() : `${month}-01`;
    reset({ date, sourceType: 'monthly_income', label: '', amount: '', note: '' });
    setEditingId(0);
  };

  const startEdit = (income: IncomeSource) => {
    reset({ date: income.date, sourceType: income.source_type, label: income.label, amount: String(income.amount), note: income.note });
    setEditingId(income.id);
  };

  const save = useAction(async () => {
    const checked = checkIncomeForm(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    const amount = checked.amount;
    const refusal = checkIncomeSave(amount);
    if (refusal) {
      void showMessage(refusal);
      return;
    }
    const input = { projectId, date: form.date, sourceType: form.sourceType, label: form.label, amount, note: form.note };
    try {
      if (editingId) await updateIncome(editingId, input);
      else await createIncome(input);
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setEditingId(null);
    announce('Revenu enregistré');
    onChange();
  });

  const remove = useDeletion({
    question: 'Supprimer ce revenu ?',
    remove: (income: IncomeSource) => deleteIncome(income.id),
    done: 'Revenu supprimé',
    onChange,
  });

  const editing = editingId !== null && editingId !== 0;

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Revenus du mois</h3>
            <small class="muted">Le reste disponible ci-dessous diminue automatiquement après chaque dépense.</small>
          </div>
          <button type="button" class="btn" {...NEW_ENTRY_SHORTCUT} onClick={startNew}>
            + Nouveau revenu
          </button>
        </div>
        <div class="toolbar">
          <MonthPicker label="Mois" value={month} onChange={setMonth} />
          <input
            type="search"
            {...SEARCH_SHORTCUT}
            aria-label="Rechercher une source…"
            placeholder="Rechercher une source…"
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
          />
          <strong class="ok">Revenus enregistrés : {formatAriary(listedTotal)}</strong>
        </div>
      </section>
      <div class="grid cards">
        <KpiCard label="Report du mois précédent" value={availability.carryIn} />
        <KpiCard label="Revenus saisis ce mois" value={availability.income} kind="income" />
        <KpiCard label="Dépenses et dépôts" value={availability.expense} kind="expense" />
        <KpiCard label="Reste disponible" value={availability.available} kind={availability.available < 0 ? 'expense' : 'income'} />
      </div>
      <section class="panel">
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>Source</th>
                <th>Nature</th>
                <th>Note</th>
                <th class="num">Montant initial</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {incomes.length === 0 ? (
                <tr>
                  <td colSpan={6}>
                    <EmptyState />
                  </td>
                </tr>
              ) : (
                incomes.map((income) => (
                  <tr key={income.id}>
                    <td class="date">{formatDisplayDate(income.date)}</td>
                    <td>
                      <strong>{income.label}</strong>
                    </td>
                    <td>
                      <span class="pill income">{sourceTypeLabel(income.source_type)}</span>
                    </td>
                    <td>{income.note || '—'}</td>
                    <td class="num ok">
                      <strong>{formatAriary(income.amount)}</strong>
                    </td>
                    <td>
                      {income.source_type === 'bank_withdrawal' ? (
                        <small class="muted">Géré depuis la banque</small>
                      ) : (
                        <>
                          <button type="button" class="btn secondary small" onClick={() => startEdit(income)}>
                            Modifier
                          </button>{' '}
                          <ActionButton
                            cls="btn danger small"
                            busy={remove.runningFor(income)}
                            disabled={remove.busy}
                            busyLabel={DELETING}
                            onClick={() => void remove.run(income)}
                          >
                            Supprimer
                          </ActionButton>
                        </>
                      )}
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </section>
      {editingId !== null && (
        <Modal title={editing ? 'Modifier le revenu' : 'Nouveau revenu'} close={() => setEditingId(null)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save.run();
            }}
          >
            <Field label="Date" error={errors.date}>
              <DateField required value={form.date} onChange={(date) => edit({ date })} />
            </Field>
            <Field label="Nature du revenu">
              <select value={form.sourceType} onChange={(e) => edit({ sourceType: e.currentTarget.value })}>
                {INCOME_TYPE_CHOICES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Source / libellé" error={errors.label}>
              <input
                required
                placeholder="Ex. Salaire, commerce, remboursement"
                value={form.label}
                onInput={(e) => edit({ label: e.currentTarget.value })}
              />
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
            <Field label="Note (facultatif)" cls="span-4">
              <input value={form.note} onInput={(e) => edit({ note: e.currentTarget.value })} />
            </Field>
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                {editing ? 'Enregistrer les modifications' : 'Enregistrer le revenu'}
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
