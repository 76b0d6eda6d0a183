// The dialog that records a new expense or changes one: its fields, detail lines, checks and save.
import { useState } from 'preact/hooks';
import { currentMonth, formatAriary, todayInMadagascar } from '../lib/helpers';
import { ActionButton, SAVING } from '../shell/ActionButton';
import { DateField } from '../shell/DateField';
import { DetailLines, type DetailLine } from '../shell/DetailLines';
import { showMessage } from '../shell/dialogs';
import { Field } from '../shell/Field';
import { detailKey, hasErrors, withoutErrorsFor } from '../shell/fieldErrors';
import { useFieldForm } from '../shell/useFieldForm';
import { Modal } from '../shell/Modal';
import { RefusalNote } from '../shell/RefusalNote';
import { describeRefusal, type Refusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import type { BankAccount } from './banks';
import type { BudgetItem } from './budgets';
import { checkExpenseForm, checkExpenseSave } from './expenseChecks';
import type { ActualExpense, ExpenseInput } from './expenses';
import type { FamilyMember } from './members';

/** The dialog's fields as typed; choices hold the chosen id as text, '' for none. */
export interface ExpenseForm {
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

export function newExpenseForm(month: string): ExpenseForm {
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

export function formFromRow(row: ActualExpense): ExpenseForm {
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

export interface ExpenseDialogProps {
  projectId: number;
  /** The displayed month (YYYY-MM): an expense is recorded while its own month is shown. */
  month: string;
  /** What the dialog opens with: the defaults or the row being changed. */
  opening: ExpenseForm;
  budgets: BudgetItem[];
  accounts: BankAccount[];
  members: FamilyMember[];
  close: () => void;
  /** Writes the expense and, once it is written, shows it and closes the dialog; rejects with nothing written. */
  save: (input: ExpenseInput) => Promise<unknown>;
}

export function ExpenseDialog({ projectId, month, opening, budgets, accounts, members, close, save: write }: ExpenseDialogProps) {
  const { form, setForm, errors, setErrors, edit: update } = useFieldForm<ExpenseForm>(opening);
  const [refusal, setRefusal] = useState<Refusal | null>(null);

  const chooseBudget = (value: string) => {
    const budget = budgets.find((b) => String(b.id) === value);
    if (!budget) {
      update({ budgetId: '' });
      return;
    }
    setForm((current) => ({
      ...current,
      budgetId: value,
      nature: natureForBudget(budget.nature),
      // A label the user typed stays; one that only repeated the budget's category follows it.
      label: current.label.trim() === '' || budgets.some((b) => b.category === current.label) ? budget.category : current.label,
      accountId: budget.savings_account_id ? String(budget.savings_account_id) : '',
    }));
  };

  const chooseNature = (nature: string) => update(nature === 'saving' ? { nature } : { nature, accountId: '' });

  const setLine = (index: number, changes: Partial<DetailLine>) => {
    setForm((current) => ({ ...current, details: current.details.map((line, i) => (i === index ? { ...line, ...changes } : line)) }));
    if ('amount' in changes) setErrors((current) => withoutErrorsFor(current, { [detailKey(index)]: changes.amount }));
  };

  const addLine = () => setForm((current) => ({ ...current, details: [...current.details, emptyLine()] }));

  const save = useAction(async () => {
    const checked = checkExpenseForm(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    const refused = checkExpenseSave(form, checked.amount, checked.details, month);
    if (refused) return showMessage(refused);
    setRefusal(null);
    try {
      await write({
        id: form.id,
        projectId,
        date: form.date,
        budgetId: chosenId(form.budgetId),
        nature: form.nature,
        label: form.label,
        amount: checked.amount,
        note: form.note,
        bankAccountId: form.nature === 'saving' ? chosenId(form.accountId) : null,
        memberId: chosenId(form.memberId),
        details: form.details.map((line, index) => ({ label: line.label, amount: checked.details[index] })),
      });
    } catch (error) {
      // Nothing was written; the dialog stays open with what was typed and says why.
      setRefusal(describeRefusal(error));
    }
  });

  return (
    <Modal title={form.id ? 'Modifier la dépense' : 'Nouvelle dépense réelle'} close={close}>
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
            {budgets.map((budget) => (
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

        <DetailLines
          title="Détails de la dépense réelle"
          labelPlaceholder="Ex. Pantalon, chemise, chaussures…"
          errorIdPrefix="expense-detail-error"
          totalClass="detail-total"
          lines={form.details}
          whole={form.amount}
          errors={errors}
          onLine={setLine}
          onAdd={addLine}
          onRemove={(index) => {
            update({ details: form.details.filter((_, i) => i !== index) });
            setErrors({});
          }}
        />

        <div class="notice span-4">
          {
            'Toute dépense diminue automatiquement le reste disponible. Une épargne diminue l’argent disponible et augmente le compte bancaire choisi.'
          }
        </div>
        <RefusalNote refusal={refusal} />
        <div class="span-4 right">
          <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
            Enregistrer la dépense
          </ActionButton>
        </div>
      </form>
    </Modal>
  );
}
