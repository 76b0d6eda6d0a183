import { useEffect, useRef, useState } from 'preact/hooks';
import { budgetNatureLabel, currentMonth, formatAriary } from '../lib/helpers';
import { typedTotal } from '../lib/inputChecks';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { announce } from '../shell/notices';
import { MonthPicker } from '../shell/MonthPicker';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import { showMessage } from '../shell/dialogs';
import { detailKey, hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import type { PageProps } from '../shell/pageProps';
import { describeRefusal, type Refusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import { useDetailLineEnter } from '../shell/useDetailLineEnter';
import { useLoad } from '../shell/useLoad';
import { checkBudgetForm, checkBudgetSave, chosenCategory } from './budgetChecks';
import { listBankAccounts } from './banks';
import {
  BUDGET_NATURES,
  OTHER_CATEGORY,
  budgetCategoryChoices,
  budgetProgress,
  clampAlertPercent,
  deleteBudget,
  listBudgets,
  listCustomCategories,
  saveBudget,
  type BudgetItem,
} from './budgets';
import { monthAvailability, type MonthAvailability } from './income';
import { RefusalNote } from '../shell/RefusalNote';
import { CopyPreviousMonthButton } from './CopyPreviousMonthButton';

interface DetailLine {
  label: string;
  /** As typed. */
  amount: string;
}

interface BudgetForm {
  category: string;
  newCategory: string;
  nature: string;
  planned: string;
  alert: string;
  accountId: string;
  note: string;
  details: DetailLine[];
}

const NO_MONEY: MonthAvailability = { carryIn: 0, income: 0, expense: 0, available: 0 };

const newBudgetForm = (): BudgetForm => ({
  category: 'Alimentation',
  newCategory: '',
  nature: 'expense',
  planned: '',
  alert: '80',
  accountId: '',
  note: '',
  details: [{ label: '', amount: '' }],
});

function BudgetCard({
  budget,
  onEdit,
  onDelete,
  deleting,
  deletingAny,
}: {
  budget: BudgetItem;
  onEdit: () => void;
  onDelete: () => void;
  deleting: boolean;
  deletingAny: boolean;
}) {
  const spent = Number(budget.spent);
  const planned = Number(budget.planned_amount);
  const rest = planned - spent;
  const progress = budgetProgress(spent, planned, Number(budget.alert_percent));
  return (
    <div class="budget-item">
      <div class="budget-main">
        <div>
          <span class={budget.nature === 'saving' ? 'pill saving' : 'pill expense'}>{budgetNatureLabel(budget.nature)}</span>
          <h4>{budget.category}</h4>
          {budget.nature === 'saving' && (
            <small class="muted">
              Destination : {budget.bank_name ?? '—'} · {budget.account_number ?? '—'}
            </small>
          )}
        </div>
        <div class="budget-amount">
          <strong>
            <span class="amount">{formatAriary(spent)}</span> / <span class="amount">{formatAriary(planned)}</span>
          </strong>
          {budget.nature === 'saving' && rest <= 0 ? (
            // Saving more than planned is a goal reached, not an overspend.
            <span class="saving-done">{rest === 0 ? 'Objectif atteint' : `Objectif dépassé de ${formatAriary(-rest)}`}</span>
          ) : (
            <span class={rest < 0 ? 'bad' : 'ok'}>Reste : {formatAriary(rest)}</span>
          )}
        </div>
      </div>
      <div class="progress">
        <span style={{ width: `${progress.width}%`, background: budget.nature === 'saving' && rest <= 0 ? 'var(--income)' : progress.color }} />
      </div>
      {budget.details.length > 0 && (
        <div class="detail-chips">
          {budget.details.map((detail) => (
            <span key={detail.id}>
              {detail.label} : {formatAriary(detail.planned_amount)}
            </span>
          ))}
        </div>
      )}
      {budget.note !== '' && <p class="muted">{budget.note}</p>}
      <div>
        <button type="button" class="btn secondary small" onClick={onEdit}>
          Modifier
        </button>{' '}
        <ActionButton cls="btn danger small" busy={deleting} disabled={deletingAny} busyLabel={DELETING} onClick={onDelete}>
          Supprimer
        </ActionButton>
      </div>
    </div>
  );
}

export function BudgetsPage({ projectId, version, onChange }: PageProps) {
  const [month, setMonth] = useState(currentMonth);
  const {
    budgets = [],
    accounts = [],
    customCategories = [],
    availability = NO_MONEY,
  } = useLoad(
    {
      budgets: () => listBudgets(projectId, month),
      accounts: () => listBankAccounts(projectId),
      customCategories: () => listCustomCategories(projectId),
      availability: () => monthAvailability(projectId, month),
    },
    [projectId, version, month],
  );
  // null: closed; 0: a new budget; otherwise the id of the budget being changed.
  const [editingId, setEditingId] = useState<number | null>(null);
  const [form, setForm] = useState<BudgetForm>(newBudgetForm);
  const [errors, setErrors] = useState<FieldErrors>({});
  const edit = (changes: Partial<BudgetForm>) => {
    setForm((current) => ({ ...current, ...changes }));
    setErrors((current) => withoutErrorsFor(current, changes));
  };
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  // A dialog opened afresh starts without the last one's refusal.
  const dialogOpen = editingId !== null;
  useEffect(() => setRefusal(null), [dialogOpen]);
  const newCategoryRef = useRef<HTMLInputElement>(null);
  const askingNewCategory = editingId !== null && form.category === OTHER_CATEGORY;

  useEffect(() => {
    if (askingNewCategory) newCategoryRef.current?.focus();
  }, [askingNewCategory]);

  const available = availability.carryIn + availability.income;
  const plannedTotal = budgets.reduce((sum, budget) => sum + Number(budget.planned_amount), 0);
  const spentTotal = budgets.reduce((sum, budget) => sum + Number(budget.spent), 0);
  const left = available - plannedTotal;

  const choices = budgetCategoryChoices(customCategories.map((row) => row.name));
  // A stored category that is no longer offered stays selectable, so saving keeps it.
  if (form.category !== OTHER_CATEGORY && !choices.includes(form.category)) choices.unshift(form.category);

  const detailsTotal = typedTotal(form.details.map((line) => line.amount));
  const addLine = () => setForm({ ...form, details: [...form.details, { label: '', amount: '' }] });
  const lineKeys = useDetailLineEnter(form.details.length, addLine);

  const startNew = () => {
    setForm(newBudgetForm());
    setErrors({});
    setEditingId(0);
  };

  const startEdit = (budget: BudgetItem) => {
    setForm({
      category: budget.category,
      newCategory: '',
      nature: budget.nature,
      planned: String(budget.planned_amount),
      alert: String(budget.alert_percent),
      accountId: budget.savings_account_id ? String(budget.savings_account_id) : '',
      note: budget.note,
      details: budget.details.length
        ? budget.details.map((detail) => ({ label: detail.label, amount: String(detail.planned_amount) }))
        : [{ label: '', amount: '' }],
    });
    setErrors({});
    setEditingId(budget.id);
  };

  const setLine = (index: number, line: DetailLine) => {
    setForm({ ...form, details: form.details.map((current, i) => (i === index ? line : current)) });
    setErrors(withoutErrorsFor(errors, { [detailKey(index)]: line.amount }));
  };

  const save = useAction(async () => {
    const checked = checkBudgetForm(form, month);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    const refused = checkBudgetSave(form, checked.planned, checked.details);
    if (refused) {
      void showMessage(refused);
      return;
    }
    const planned = checked.planned;
    const isNewCategory = form.category === OTHER_CATEGORY;
    const category = chosenCategory(form);
    setRefusal(null);
    try {
      await saveBudget({
        newCategory: isNewCategory,
        id: editingId || undefined,
        projectId,
        month,
        category,
        nature: form.nature,
        plannedAmount: planned,
        alertPercent: clampAlertPercent(checked.alert),
        savingsAccountId: form.nature === 'saving' ? Number(form.accountId) : null,
        note: form.note,
        details: form.details.map((line, index) => ({ label: line.label, planned_amount: checked.details[index] })),
      });
    } catch (error) {
      // Nothing was written; the dialog stays open with what was typed and says why.
      setRefusal(describeRefusal(error));
      return;
    }
    setEditingId(null);
    announce('Budget enregistré');
    onChange();
  });

  const remove = useDeletion({
    question: (budget) => 'Supprimer ce budget ? Les dépenses déjà enregistrées seront conservées sans budget associé.',
    remove: (budget: BudgetItem) => deleteBudget(budget.id),
    done: 'Budget supprimé',
    onChange,
  });

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Budgets du mois</h3>
            <small class="muted">Chaque dépense réelle réduira automatiquement le budget correspondant.</small>
          </div>
          <div>
            <CopyPreviousMonthButton projectId={projectId} month={month} onChange={onChange} />{' '}
            <button type="button" class="btn" {...NEW_ENTRY_SHORTCUT} onClick={startNew}>
              + Définir le budget mensuel
            </button>
          </div>
        </div>
        <div class="toolbar">
          <MonthPicker label="Mois" value={month} onChange={setMonth} />
        </div>
      </section>
      <div class="grid cards">
        <KpiCard label="Report + revenus du mois" value={available} kind="income" />
        <KpiCard label="Budgets prévus" value={plannedTotal} />
        <KpiCard label="Reste après budgets" value={left} kind={left < 0 ? 'expense' : 'income'} />
        <KpiCard label="Dépenses déjà réalisées" value={spentTotal} kind="expense" />
      </div>
      {available < plannedTotal && (
        <div class="alert">
          <strong>Attention :</strong>
          {' les budgets dépassent l’argent disponible de '}
          {formatAriary(plannedTotal - available)}.
        </div>
      )}
      <section class="panel budget-list">
        {budgets.length === 0 ? (
          <EmptyState />
        ) : (
          budgets.map((budget) => (
            <BudgetCard
              key={budget.id}
              budget={budget}
              onEdit={() => startEdit(budget)}
              onDelete={() => void remove.run(budget)}
              deleting={remove.runningFor(budget)}
              deletingAny={remove.busy}
            />
          ))
        )}
      </section>
      {editingId !== null && (
        <Modal title={editingId ? 'Modifier le budget mensuel' : 'Définir le budget mensuel'} close={() => setEditingId(null)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save.run();
            }}
          >
            <Field label="Catégorie">
              <select
                required
                value={form.category}
                onChange={(e) => {
                  const category = e.currentTarget.value;
                  edit({ category, newCategory: category === OTHER_CATEGORY ? form.newCategory : '' });
                }}
              >
                {choices.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
                <option value={OTHER_CATEGORY}>Autre</option>
              </select>
            </Field>
            {form.category === OTHER_CATEGORY && (
              <Field label="Libellé de la nouvelle catégorie">
                <input
                  ref={newCategoryRef}
                  required
                  placeholder="Saisissez le libellé"
                  value={form.newCategory}
                  onInput={(e) => edit({ newCategory: e.currentTarget.value })}
                />
              </Field>
            )}
            <Field label="Nature du budget">
              <select
                value={form.nature}
                onChange={(e) => {
                  const nature = e.currentTarget.value;
                  edit({ nature, accountId: nature === 'saving' ? form.accountId : '' });
                }}
              >
                {BUDGET_NATURES.map((nature) => (
                  <option key={nature.value} value={nature.value}>
                    {nature.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Montant prévu (Ar)" error={errors.planned}>
              <input type="text" inputMode="numeric" required value={form.planned} onInput={(e) => edit({ planned: e.currentTarget.value })} />
            </Field>
            <Field label="Alerte à (%)" error={errors.alert}>
              <input type="text" inputMode="numeric" required value={form.alert} onInput={(e) => edit({ alert: e.currentTarget.value })} />
            </Field>
            {form.nature === 'saving' && (
              <Field label="Destination de l’épargne" cls="span-2">
                <select required value={form.accountId} onChange={(e) => edit({ accountId: e.currentTarget.value })}>
                  <option value="">Choisir un compte</option>
                  {accounts.map((account) => (
                    <option key={account.id} value={String(account.id)}>
                      {account.bank_name} · {account.account_number}
                    </option>
                  ))}
                </select>
                {accounts.length === 0 && <small class="bad">Créez d’abord un compte dans « Épargne à la banque ».</small>}
              </Field>
            )}
            <Field label="Note (facultatif)" cls="span-2">
              <input value={form.note} onInput={(e) => edit({ note: e.currentTarget.value })} />
            </Field>
            <div class="detail-editor span-4" ref={lineKeys.editor}>
              <div class="panel-header">
                <div>
                  <strong>Détails du budget</strong>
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
                    placeholder="Ex. Riz, légumes, huile…"
                    value={line.label}
                    onInput={(e) => setLine(index, { ...line, label: e.currentTarget.value })}
                    onKeyDown={lineKeys.onKeyDown(index)}
                  />
                  <input
                    type="text"
                    inputMode="numeric"
                    aria-label="Montant du détail"
                    placeholder="Montant (Ar)"
                    value={line.amount}
                    aria-invalid={errors[detailKey(index)] ? 'true' : undefined}
                    aria-describedby={errors[detailKey(index)] ? `budget-detail-error-${index}` : undefined}
                    onInput={(e) => setLine(index, { ...line, amount: e.currentTarget.value })}
                    onKeyDown={lineKeys.onKeyDown(index)}
                  />
                  <button
                    type="button"
                    class="btn danger small"
                    disabled={form.details.length === 1}
                    onClick={() => {
                      setForm({ ...form, details: form.details.filter((_, i) => i !== index) });
                      setErrors({});
                    }}
                  >
                    −
                  </button>
                  {errors[detailKey(index)] && (
                    <small id={`budget-detail-error-${index}`} class="field-error">
                      {errors[detailKey(index)]}
                    </small>
                  )}
                </div>
              ))}
              <div class="detail-total muted">
                Détails : <strong>{formatAriary(detailsTotal)}</strong> · Non détaillé : <strong>{formatAriary(typedTotal([form.planned]) - detailsTotal)}</strong>
              </div>
            </div>
            {errors.month && (
              <p class="form-error span-4" role="alert">
                {errors.month}
              </p>
            )}
            <RefusalNote refusal={refusal} />
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                {editingId ? 'Enregistrer les modifications' : 'Créer le budget'}
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
