import { useState } from 'preact/hooks';
import { announce } from '../shell/notices';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { expenseNatureLabel, formatAriary, sourceTypeLabel } from '../lib/helpers';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { hasErrors } from '../shell/fieldErrors';
import { useFieldForm } from '../shell/useFieldForm';
import type { PageProps } from '../shell/pageProps';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import { useLoad } from '../shell/useLoad';
import { listBankAccounts } from '../ledger/banks';
import { budgetCategoryChoices, listCustomCategories } from '../ledger/budgets';
import { INCOME_TYPE_CHOICES } from '../ledger/income';
import { listMembers } from '../ledger/members';
import { deleteRecurring, listRecurring, saveRecurring, setRecurringActive, type RecurringEntry, type RecurringKind } from './recurring';
import { checkRecurringFields } from './recurringChecks';

interface RecurringForm {
  kind: RecurringKind;
  label: string;
  amount: string;
  day: string;
  sourceType: string;
  category: string;
  nature: string;
  memberId: string;
  accountId: string;
}

const NEW_FORM: RecurringForm = {
  kind: 'expense',
  label: '',
  amount: '',
  day: '1',
  sourceType: 'monthly_income',
  category: 'Alimentation',
  nature: 'expense',
  memberId: '',
  accountId: '',
};

const EXPENSE_NATURES = ['expense', 'family_debt', 'saving'];

export function RecurringPage({ projectId, version, onChange }: PageProps) {
  const {
    entries = [],
    accounts = [],
    members = [],
    customCategories = [],
  } = useLoad(
    () => ({
      entries: () => listRecurring(projectId),
      accounts: () => listBankAccounts(projectId),
      members: () => listMembers(projectId),
      customCategories: () => listCustomCategories(projectId),
    }),
    [projectId],
    { reloadOn: [version] },
  );
  // null: closed; 0: a new template; otherwise the id of the template being changed.
  const [editingId, setEditingId] = useState<number | null>(null);
  const { form, errors, setErrors, edit, reset } = useFieldForm<RecurringForm>(NEW_FORM);

  const choices = budgetCategoryChoices(customCategories.map((row) => row.name));
  if (form.category && !choices.includes(form.category)) choices.unshift(form.category);

  const startEdit = (entry: RecurringEntry) => {
    reset({
      kind: entry.kind,
      label: entry.label,
      amount: String(entry.amount),
      day: String(entry.day_of_month),
      sourceType: entry.source_type,
      category: entry.category || 'Alimentation',
      nature: entry.nature,
      memberId: entry.member_id ? String(entry.member_id) : '',
      accountId: entry.bank_account_id ? String(entry.bank_account_id) : '',
    });
    setEditingId(entry.id);
  };

  const save = useAction(async () => {
    const checked = checkRecurringFields(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      await saveRecurring({
        id: editingId || undefined,
        projectId,
        kind: form.kind,
        label: form.label,
        amount: checked.amount,
        dayOfMonth: checked.day,
        sourceType: form.sourceType,
        category: form.category,
        nature: form.nature,
        memberId: form.memberId ? Number(form.memberId) : null,
        bankAccountId: form.accountId ? Number(form.accountId) : null,
      });
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setEditingId(null);
    onChange();
  });

  const suspendOrResume = useAction(async (entry: RecurringEntry) => {
    const suspending = entry.active === 1;
    try {
      await setRecurringActive(entry.id, projectId, !suspending);
    } catch (error) {
      void showRefusal(error);
      return;
    }
    announce(suspending ? 'Opération récurrente suspendue' : 'Opération récurrente reprise');
    onChange();
  });

  const remove = useDeletion({
    question: 'Supprimer cette opération récurrente ? Ce qui a déjà été saisi est conservé.',
    remove: (entry: RecurringEntry) => deleteRecurring(entry.id),
    done: 'Opération récurrente supprimée',
    onChange,
  });

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Ce qui revient chaque mois</h3>
            <small class="muted">Chaque mois, le tableau de bord propose de les saisir : rien n’est saisi sans votre accord.</small>
          </div>
          <button
            type="button"
            class="btn"
            {...NEW_ENTRY_SHORTCUT}
            onClick={() => {
              reset(NEW_FORM);
              setEditingId(0);
            }}
          >
            + Nouvelle opération récurrente
          </button>
        </div>
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Jour</th>
                <th>Libellé</th>
                <th>Type</th>
                <th>Budget</th>
                <th>Membre / compte</th>
                <th class="num">Montant</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {entries.length === 0 ? (
                <tr>
                  <td colSpan={7}>
                    <EmptyState />
                  </td>
                </tr>
              ) : (
                entries.map((entry) => (
                  <tr key={entry.id} class={entry.active ? undefined : 'suspended'}>
                    <td>Le {entry.day_of_month}</td>
                    <td>
                      <strong>{entry.label}</strong>
                      {!entry.active && (
                        <>
                          {' '}
                          <span class="pill suspended">Suspendue</span>
                        </>
                      )}
                    </td>
                    <td>
                      <span class={entry.kind === 'income' ? 'pill income' : 'pill expense'}>
                        {entry.kind === 'income' ? sourceTypeLabel(entry.source_type) : expenseNatureLabel(entry.nature)}
                      </span>
                    </td>
                    <td>{entry.kind === 'expense' && entry.category ? entry.category : '—'}</td>
                    <td>
                      {[entry.member_name, entry.bank_name && `${entry.bank_name} ${entry.account_number}`].filter(Boolean).join(' · ') ||
                        '—'}
                    </td>
                    <td class={entry.kind === 'income' ? 'num ok' : 'num'}>
                      <strong>{formatAriary(entry.amount)}</strong>
                    </td>
                    <td>
                      <button type="button" class="btn secondary small" onClick={() => startEdit(entry)}>
                        Modifier
                      </button>{' '}
                      <ActionButton
                        cls="btn secondary small"
                        busy={suspendOrResume.runningFor(entry)}
                        disabled={suspendOrResume.busy}
                        busyLabel={SAVING}
                        attributes={{
                          title: entry.active ? 'Ne plus la proposer chaque mois, sans rien effacer' : 'La proposer de nouveau chaque mois',
                        }}
                        onClick={() => void suspendOrResume.run(entry)}
                      >
                        {entry.active ? 'Suspendre' : 'Reprendre'}
                      </ActionButton>{' '}
                      <ActionButton
                        cls="btn danger small"
                        busy={remove.runningFor(entry)}
                        disabled={remove.busy}
                        busyLabel={DELETING}
                        onClick={() => void remove.run(entry)}
                      >
                        Supprimer
                      </ActionButton>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </section>
      {editingId !== null && (
        <Modal title={editingId ? 'Modifier l’opération récurrente' : 'Nouvelle opération récurrente'} close={() => setEditingId(null)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save.run();
            }}
          >
            <Field label="Type">
              <select value={form.kind} onChange={(e) => edit({ kind: e.currentTarget.value as RecurringKind })}>
                <option value="expense">Dépense</option>
                <option value="income">Revenu</option>
              </select>
            </Field>
            <Field label="Libellé" error={errors.label}>
              <input
                required
                placeholder="Ex. Salaire, loyer, écolage"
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
            <Field label="Jour du mois" error={errors.day}>
              <input
                type="number"
                required
                min={1}
                max={31}
                step={1}
                value={form.day}
                onInput={(e) => edit({ day: e.currentTarget.value })}
              />
            </Field>
            {form.kind === 'income' ? (
              <Field label="Nature du revenu">
                <select value={form.sourceType} onChange={(e) => edit({ sourceType: e.currentTarget.value })}>
                  {INCOME_TYPE_CHOICES.map((choice) => (
                    <option key={choice.value} value={choice.value}>
                      {choice.label}
                    </option>
                  ))}
                </select>
              </Field>
            ) : (
              <>
                <Field label="Catégorie de budget">
                  <select value={form.category} onChange={(e) => edit({ category: e.currentTarget.value })}>
                    {choices.map((name) => (
                      <option key={name} value={name}>
                        {name}
                      </option>
                    ))}
                  </select>
                </Field>
                <Field label="Nature">
                  <select value={form.nature} onChange={(e) => edit({ nature: e.currentTarget.value })}>
                    {EXPENSE_NATURES.map((nature) => (
                      <option key={nature} value={nature}>
                        {expenseNatureLabel(nature)}
                      </option>
                    ))}
                  </select>
                </Field>
                <Field label="Membre">
                  <select value={form.memberId} onChange={(e) => edit({ memberId: e.currentTarget.value })}>
                    <option value="">—</option>
                    {members.map((member) => (
                      <option key={member.id} value={String(member.id)}>
                        {member.name}
                      </option>
                    ))}
                  </select>
                </Field>
                {form.nature === 'saving' && (
                  <Field label="Compte d’épargne" error={errors.accountId}>
                    <select value={form.accountId} onChange={(e) => edit({ accountId: e.currentTarget.value })}>
                      <option value="">Choisir un compte</option>
                      {accounts.map((account) => (
                        <option key={account.id} value={String(account.id)}>
                          {account.bank_name} — {account.account_number}
                        </option>
                      ))}
                    </select>
                  </Field>
                )}
              </>
            )}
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
