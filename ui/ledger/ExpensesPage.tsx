import { useEffect, useMemo, useState } from 'preact/hooks';
import { currentMonth, expenseNatureLabel, formatAriary, formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import { typedTotal } from '../lib/inputChecks';
import { matchesSearch, searchPattern } from '../lib/search';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { announce } from '../shell/notices';
import { MonthPicker } from '../shell/MonthPicker';
import { DateField } from '../shell/DateField';
import { NEW_ENTRY_SHORTCUT, SEARCH_SHORTCUT } from '../shell/shortcuts';
import { showMessage } from '../shell/dialogs';
import { detailKey, hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import { EmptyState } from '../shell/EmptyState';
import { LongTableBody } from '../shell/LongTable';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import type { PageProps } from '../shell/pageProps';
import { describeRefusal, type Refusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import { useDetailLineEnter } from '../shell/useDetailLineEnter';
import { useLoad } from '../shell/useLoad';
import { checkExpenseForm } from './expenseChecks';
import { listBankAccounts } from './banks';
import { listBudgets } from './budgets';
import { deleteExpense, listExpenses, saveExpense, type ActualExpense } from './expenses';
import { monthAvailability } from './income';
import { listMembers } from './members';
import { RefusalNote } from '../shell/RefusalNote';

type Budget = Awaited<ReturnType<typeof listBudgets>>[number];

interface DetailLine {
  label: string;
  /** As typed. */
  amount: string;
}

/** The dialog's fields as typed; choices hold the chosen id as text, '' for none. */
interface ExpenseForm {
  id?: number;
  date: string;
  budgetId: string;
  nature: string;
  memberId: string;
  label: string;
  amount: string;
  accountId: string;
  note: string;
  details: DetailLine[];
}

const NATURES: { value: string; label: string }[] = [
  { value: 'expense', label: 'Dépense payée' },
  { value: 'family_debt', label: 'La famille doit payer' },
  { value: 'saving', label: 'Épargne à la banque' },
];

function emptyLine(): DetailLine {
  return { label: '', amount: '' };
}

function newExpenseForm(month: string): ExpenseForm {
  return {
    date: month === currentMonth() ? todayInMadagascar() : `${month}-01`,
    budgetId: '',
    nature: 'expense',
    memberId: '',
    label: '',
    amount: '',
    accountId: '',
    note: '',
    details: [emptyLine()],
  };
}

function formFromRow(row: ActualExpense): ExpenseForm {
  return {
    id: row.id,
    date: row.date,
    budgetId: row.budget_id ? String(row.budget_id) : '',
    nature: row.nature,
    memberId: row.member_id ? String(row.member_id) : '',
    label: row.label,
    amount: String(row.amount),
    accountId: row.bank_account_id ? String(row.bank_account_id) : '',
    note: row.note ?? '',
    details: row.details.length ? row.details.map((d) => ({ label: d.label, amount: String(d.amount) })) : [emptyLine()],
  };
}

/** The expense nature that a budget of the given nature stands for. */
function natureForBudget(budgetNature: string): string {
  if (budgetNature === 'debt') return 'family_debt';
  if (budgetNature === 'saving') return 'saving';
  return 'expense';
}

function chosenId(value: string): number | null {
  return value ? Number(value) : null;
}

export function ExpensesPage({ projectId, version, onChange, month: openedOn }: PageProps & { month?: string }) {
  const [month, setMonth] = useState(() => openedOn ?? currentMonth());
  const [search, setSearch] = useState('');
  const [form, setForm] = useState<ExpenseForm | null>(null);
  const [errors, setErrors] = useState<FieldErrors>({});
  const openForm = (next: ExpenseForm) => {
    setErrors({});
    setForm(next);
  };
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  // A dialog opened afresh starts without the last one's refusal.
  const dialogOpen = form !== null;
  useEffect(() => setRefusal(null), [dialogOpen]);

  const data = useLoad(
    {
      expenses: () => listExpenses(projectId, month),
      budgets: () => listBudgets(projectId, month),
      accounts: () => listBankAccounts(projectId),
      members: () => listMembers(projectId),
      availability: () => monthAvailability(projectId, month),
    },
    [projectId, version, month],
  );
  // The month's list is read once; a keystroke filters it here, ignoring case and accents.
  const expenses = useMemo(() => {
    const pattern = searchPattern(search);
    return (data.expenses ?? []).filter((row) =>
      matchesSearch(pattern, [row.label, row.note, row.budget_category, row.member_name, ...row.details.map((detail) => detail.label)]),
    );
  }, [data.expenses, search]);
  const budgets = data.budgets ?? [];
  const accounts = data.accounts ?? [];
  const members = data.members ?? [];
  const availability = data.availability ?? { carryIn: 0, income: 0, expense: 0, available: 0 };
  const total = expenses.reduce((sum, row) => sum + Number(row.amount), 0);

  const update = (changes: Partial<ExpenseForm>) => {
    setForm((current) => (current ? { ...current, ...changes } : current));
    setErrors((current) => withoutErrorsFor(current, changes));
  };

  const chooseBudget = (value: string) => {
    const budget = budgets.find((b: Budget) => String(b.id) === value);
    if (!budget) {
      update({ budgetId: '' });
      return;
    }
    setForm((current) =>
      current
        ? {
            ...current,
            budgetId: value,
            nature: natureForBudget(budget.nature),
            // A label the user typed stays; one that only repeated the budget's category follows it.
            label: current.label.trim() === '' || budgets.some((b: Budget) => b.category === current.label) ? budget.category : current.label,
            accountId: budget.savings_account_id ? String(budget.savings_account_id) : '',
          }
        : current,
    );
  };

  const chooseNature = (nature: string) => update(nature === 'saving' ? { nature } : { nature, accountId: '' });

  const setLine = (index: number, changes: Partial<DetailLine>) => {
    setForm((current) =>
      current ? { ...current, details: current.details.map((line, i) => (i === index ? { ...line, ...changes } : line)) } : current,
    );
    if ('amount' in changes) setErrors((current) => withoutErrorsFor(current, { [detailKey(index)]: changes.amount }));
  };

  const addLine = () => setForm((current) => (current ? { ...current, details: [...current.details, emptyLine()] } : current));
  const lineKeys = useDetailLineEnter(form?.details.length ?? 0, addLine);

  const save = useAction(async () => {
    if (!form) return;
    const checked = checkExpenseForm(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    const amount = checked.amount;
    if (amount === 0) return showMessage('Le montant doit être supérieur à zéro.');
    if (form.date.slice(0, 7) !== month) return showMessage('La date doit appartenir au mois actuellement affiché.');
    if (form.nature === 'saving' && !form.accountId) return showMessage('Choisissez le compte qui reçoit l’épargne.');
    const details = form.details.map((line, index) => ({ label: line.label, amount: checked.details[index] }));
    if (details.reduce((sum, line) => sum + line.amount, 0) > amount) {
      return showMessage('Le total des détails ne peut pas dépasser le montant de la dépense.');
    }
    setRefusal(null);
    try {
      await saveExpense({
        id: form.id,
        projectId,
        date: form.date,
        budgetId: chosenId(form.budgetId),
        nature: form.nature,
        label: form.label,
        amount,
        note: form.note,
        bankAccountId: form.nature === 'saving' ? chosenId(form.accountId) : null,
        memberId: chosenId(form.memberId),
        details,
      });
    } catch (error) {
      // Nothing was written; the dialog stays open with what was typed and says why.
      setRefusal(describeRefusal(error));
      return;
    }
    setForm(null);
    announce('Dépense enregistrée');
    onChange();
    data.reload();
  });

  const remove = useDeletion({
    question: 'Supprimer cette dépense ?',
    remove: (row: ActualExpense) => deleteExpense(row.id),
    done: 'Dépense supprimée',
    onChange,
  });

  // The rows change only with the list; a dialog keystroke or another list's arrival leaves them alone.
  const tableRows = useMemo(
    () =>
      expenses.length === 0 ? (
        <tbody>
          <tr>
            <td colSpan={8}>
              <EmptyState />
            </td>
          </tr>
        </tbody>
      ) : (
        <LongTableBody
          rows={expenses}
          columns={8}
          row={(row) => (
            <tr key={row.id}>
              <td class="date">{formatDisplayDate(row.date)}</td>
              <td>
                <span class={row.nature === 'saving' ? 'pill saving' : 'pill expense'}>{expenseNatureLabel(row.nature)}</span>
              </td>
              <td>
                <strong>{row.label}</strong>
                {row.details.length > 0 && (
                  <div class="expense-details">
                    {row.details.map((detail) => (
                      <small key={detail.id}>
                        {detail.label} : {formatAriary(detail.amount)}
                      </small>
                    ))}
                  </div>
                )}
                {row.note && (
                  <div>
                    <small class="muted">{row.note}</small>
                  </div>
                )}
              </td>
              <td class="optional">{row.member_name ?? 'Famille entière'}</td>
              <td>{row.budget_category ?? 'Sans budget'}</td>
              <td class="optional">{row.nature === 'saving' ? `${row.bank_name} · ${row.account_number}` : '—'}</td>
              <td class="num bad">
                <strong>{formatAriary(row.amount)}</strong>
              </td>
              <td>
                <button type="button" class="btn secondary small" onClick={() => openForm(formFromRow(row))}>
                  Modifier
                </button>{' '}
                <ActionButton
                  cls="btn danger small"
                  busy={remove.runningFor(row)}
                  disabled={remove.busy}
                  busyLabel={DELETING}
                  onClick={() => void remove.run(row)}
                >
                  Supprimer
                </ActionButton>
              </td>
            </tr>
          )}
        />
      ),
    [expenses, onChange, remove.busy],
  );

  const detailSum = form ? typedTotal(form.details.map((line) => line.amount)) : 0;

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Dépenses réellement effectuées</h3>
            <small class="muted">Chaque saisie met immédiatement à jour le budget mensuel associé.</small>
          </div>
          <button type="button" class="btn" {...NEW_ENTRY_SHORTCUT} onClick={() => openForm(newExpenseForm(month))}>
            + Nouvelle dépense
          </button>
        </div>
        <div class="toolbar">
          <MonthPicker label="Mois affiché" value={month} onChange={setMonth} />
          <input
            type="search"
            {...SEARCH_SHORTCUT}
            aria-label="Rechercher"
            placeholder="Rechercher…"
            value={search}
            onInput={(event) => setSearch(event.currentTarget.value)}
          />
          <strong class="bad">Total : {formatAriary(total)}</strong>
        </div>
      </section>

      <div class="grid cards">
        <KpiCard label="Report du mois précédent" value={availability.carryIn} />
        <KpiCard label="Revenus du mois" value={availability.income} kind="income" />
        <KpiCard label="Dépenses du mois" value={availability.expense} kind="expense" />
        <KpiCard label="Reste disponible" value={availability.available} kind={availability.available < 0 ? 'expense' : 'income'} />
      </div>

      <section class="panel">
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>Nature</th>
                <th>Dépense et détails</th>
                <th class="optional">Membre</th>
                <th>Budget associé</th>
                <th class="optional">Destination épargne</th>
                <th class="num">Montant</th>
                <th></th>
              </tr>
            </thead>
            {tableRows}
          </table>
        </div>
      </section>

      {form && (
        <Modal title={form.id ? 'Modifier la dépense' : 'Nouvelle dépense réelle'} close={() => setForm(null)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save.run();
            }}
          >
            <Field label="Date" error={errors.date}>
              <DateField required value={form.date} onChange={(date) => update({ date })} />
            </Field>
            <Field label="Budget mensuel associé">
              <select value={form.budgetId} onChange={(e) => chooseBudget(e.currentTarget.value)}>
                <option value="">Sans budget associé</option>
                {budgets.map((budget: Budget) => (
                  <option key={budget.id} value={String(budget.id)}>
                    {`${budget.category} · reste ${formatAriary(Number(budget.planned_amount) - Number(budget.spent))}`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Nature">
              <select value={form.nature} onChange={(e) => chooseNature(e.currentTarget.value)}>
                {NATURES.map((nature) => (
                  <option key={nature.value} value={nature.value}>
                    {nature.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Membre concerné">
              <select value={form.memberId} onChange={(e) => update({ memberId: e.currentTarget.value })}>
                <option value="">Famille entière / non précisé</option>
                {members.map((member) => (
                  <option key={member.id} value={String(member.id)}>
                    {member.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Libellé" error={errors.label}>
              <input required placeholder="Ex. Vêtements" value={form.label} onInput={(e) => update({ label: e.currentTarget.value })} />
            </Field>
            <Field label="Montant dépensé (Ar)" error={errors.amount}>
              <input type="text" inputMode="numeric" required value={form.amount} onInput={(e) => update({ amount: e.currentTarget.value })} />
            </Field>
            {form.nature === 'saving' && (
              <Field label="Compte qui reçoit l’épargne" cls="span-2">
                <select required value={form.accountId} onChange={(e) => update({ accountId: e.currentTarget.value })}>
                  <option value="">Choisir un compte</option>
                  {accounts.map((account) => (
                    <option key={account.id} value={String(account.id)}>
                      {`${account.bank_name} · ${account.account_number}`}
                    </option>
                  ))}
                </select>
              </Field>
            )}
            <Field label="Note (facultatif)" cls="span-2">
              <input value={form.note} onInput={(e) => update({ note: e.currentTarget.value })} />
            </Field>

            <div class="detail-editor span-4" ref={lineKeys.editor}>
              <div class="panel-header">
                <div>
                  <strong>Détails de la dépense réelle</strong>
                  <small class="muted">Ajoutez autant de lignes que nécessaire.</small>
                </div>
                <button type="button" class="btn secondary small" onClick={addLine}>
                  + Ajouter un détail
                </button>
              </div>
              {form.details.map((line, index) => (
                <div class="detail-row" key={index}>
                  <input
                    aria-label="Libellé du détail"
                    placeholder="Ex. Pantalon, chemise, chaussures…"
                    value={line.label}
                    onInput={(e) => setLine(index, { label: e.currentTarget.value })}
                    onKeyDown={lineKeys.onKeyDown(index)}
                  />
                  <input
                    type="text"
                    inputMode="numeric"
                    aria-label="Montant du détail"
                    placeholder="Montant (Ar)"
                    value={line.amount}
                    aria-invalid={errors[detailKey(index)] ? 'true' : undefined}
                    aria-describedby={errors[detailKey(index)] ? `expense-detail-error-${index}` : undefined}
                    onInput={(e) => setLine(index, { amount: e.currentTarget.value })}
                    onKeyDown={lineKeys.onKeyDown(index)}
                  />
                  <button
                    type="button"
                    class="btn danger small"
                    disabled={form.details.length === 1}
                    onClick={() => {
                      update({ details: form.details.filter((_, i) => i !== index) });
                      setErrors({});
                    }}
                  >
                    −
                  </button>
                  {errors[detailKey(index)] && (
                    <small id={`expense-detail-error-${index}`} class="field-error">
                      {errors[detailKey(index)]}
                    </small>
                  )}
                </div>
              ))}
              <div class="detail-total">
                Détails : <strong>{formatAriary(detailSum)}</strong> · Non détaillé : <strong>{formatAriary(typedTotal([form.amount]) - detailSum)}</strong>
              </div>
            </div>

            <div class="notice span-4">
              {'Toute dépense diminue automatiquement le reste disponible. Une épargne diminue l’argent disponible et augmente le compte bancaire choisi.'}
            </div>
            <RefusalNote refusal={refusal} />
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                Enregistrer la dépense
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
