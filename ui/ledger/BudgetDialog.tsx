// The dialog that defines a month's budget or changes one: its fields, detail lines, checks and save.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ActionButton, SAVING } from '../shell/ActionButton';
import { DetailLines, type DetailLine } from '../shell/DetailLines';
import { showMessage } from '../shell/dialogs';
import { Field } from '../shell/Field';
import { detailKey, hasErrors, withoutErrorsFor } from '../shell/fieldErrors';
import { useFieldForm } from '../shell/useFieldForm';
import { Modal } from '../shell/Modal';
import { RefusalNote } from '../shell/RefusalNote';
import { describeRefusal, type Refusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import type { AccountChoice } from './banks';
import { checkBudgetForm, checkBudgetSave, chosenCategory } from './budgetChecks';
import { BUDGET_NATURES, OTHER_CATEGORY, budgetCategoryChoices, clampAlertPercent, saveBudget, type BudgetItem } from './budgets';

export interface BudgetForm {
  category: string;
  newCategory: string;
  nature: string;
  planned: string;
  alert: string;
  accountId: string;
  note: string;
  details: DetailLine[];
}

export const newBudgetForm = (): BudgetForm => ({
  category: 'Alimentation',
  newCategory: '',
  nature: 'expense',
  planned: '',
  alert: '80',
  accountId: '',
  note: '',
  details: [{ label: '', amount: '' }],
});

export function formFromBudget(budget: BudgetItem): BudgetForm {
  return {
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
  };
}

export interface BudgetDialogProps {
  projectId: number;
  /** The month chosen on the page (YYYY-MM), the one the budget belongs to. */
  month: string;
  /** 0 for a new budget, otherwise the id of the budget being changed. */
  editingId: number;
  /** What the dialog opens with: the defaults or the budget being changed. */
  opening: BudgetForm;
  accounts: AccountChoice[];
  /** The project's own categories, offered after the usual ones. */
  customCategories: string[];
  close: () => void;
  /** Called once the budget is written, the dialog to be closed. */
  onSaved: () => void;
}

export function BudgetDialog({ projectId, month, editingId, opening, accounts, customCategories, close, onSaved }: BudgetDialogProps) {
  const { form, setForm, errors, setErrors, edit } = useFieldForm<BudgetForm>(opening);
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const newCategoryRef = useRef<HTMLInputElement>(null);
  const askingNewCategory = form.category === OTHER_CATEGORY;

  useLayoutEffect(() => {
    if (askingNewCategory) newCategoryRef.current?.focus();
  }, [askingNewCategory]);

  const choices = budgetCategoryChoices(customCategories);
  // A stored category that is no longer offered stays selectable, so saving keeps it.
  if (form.category !== OTHER_CATEGORY && !choices.includes(form.category)) choices.unshift(form.category);

  const addLine = () => setForm((current) => ({ ...current, details: [...current.details, { label: '', amount: '' }] }));

  // Any change to a line, its label included, takes away that line's message.
  const changeLine = (index: number, changes: Partial<DetailLine>) => {
    setForm((current) => ({ ...current, details: current.details.map((line, i) => (i === index ? { ...line, ...changes } : line)) }));
    setErrors((current) => withoutErrorsFor(current, { [detailKey(index)]: true }));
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
    setRefusal(null);
    try {
      await saveBudget({
        newCategory: form.category === OTHER_CATEGORY,
        id: editingId || undefined,
        projectId,
        month,
        category: chosenCategory(form),
        nature: form.nature,
        plannedAmount: checked.planned,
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
    onSaved();
  });

  return (
    <Modal title={editingId ? 'Modifier le budget mensuel' : 'Définir le budget mensuel'} close={close}>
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
        <DetailLines
          title="Détails du budget"
          labelPlaceholder="Ex. Riz, légumes, huile…"
          errorIdPrefix="budget-detail-error"
          totalClass="detail-total muted"
          lines={form.details}
          whole={form.planned}
          errors={errors}
          onLine={changeLine}
          onAdd={addLine}
          onRemove={(index) => {
            setForm((current) => ({ ...current, details: current.details.filter((_, i) => i !== index) }));
            setErrors({});
          }}
        />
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
  );
}
