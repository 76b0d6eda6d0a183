import { useState } from 'preact/hooks';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { DateField } from '../shell/DateField';
import { currentMonth, formatAriary, formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import type { PageProps } from '../shell/pageProps';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import { useLoad } from '../shell/useLoad';
import { listBankAccounts } from '../ledger/banks';
import { checkEntryFields, checkGoalFields, checkLinkFields } from './goalChecks';
import {
  DEFAULT_GOAL_COLOR,
  GOAL_COLORS,
  addContribution,
  deleteGoal,
  goalProgress,
  linkSaving,
  listGoals,
  listUnlinkedSavings,
  recordPayout,
  saveGoal,
  type GoalKind,
  type SavingsGoal,
} from './goals';

interface GoalForm {
  name: string;
  kind: GoalKind;
  target: string;
  date: string;
  color: string;
}

type Action = { goal: SavingsGoal; kind: 'contribution' | 'payout' | 'link' };

const NEW_GOAL: GoalForm = { name: '', kind: 'goal', target: '', date: '', color: DEFAULT_GOAL_COLOR };

export function GoalsPage({ projectId, version, onChange }: PageProps) {
  const { goals = [], accounts = [] } = useLoad(
    () => ({ goals: () => listGoals(projectId), accounts: () => listBankAccounts(projectId) }),
    [projectId],
    { reloadOn: [version] },
  );
  const [editing, setEditing] = useState<SavingsGoal | null | 'new'>(null);
  const [form, setForm] = useState<GoalForm>(NEW_GOAL);
  const [action, setAction] = useState<Action | null>(null);
  const [entry, setEntry] = useState({ date: todayInMadagascar(), amount: '', accountId: '', expenseId: '' });
  const [errors, setErrors] = useState<FieldErrors>({});
  const edit = (changes: Partial<GoalForm>) => {
    setForm((current) => ({ ...current, ...changes }));
    setErrors((current) => withoutErrorsFor(current, changes));
  };
  const editEntry = (changes: Partial<typeof entry>) => {
    setEntry((current) => ({ ...current, ...changes }));
    setErrors((current) => withoutErrorsFor(current, changes));
  };
  const month = currentMonth();

  const startEdit = (goal: SavingsGoal) => {
    setForm({ name: goal.name, kind: goal.kind, target: String(goal.target_amount), date: goal.target_date ?? '', color: goal.color });
    setErrors({});
    setEditing(goal);
  };

  const open = (goal: SavingsGoal, kind: Action['kind']) => {
    setEntry({ date: todayInMadagascar(), amount: '', accountId: String(accounts[0]?.id ?? ''), expenseId: '' });
    setErrors({});
    setAction({ goal, kind });
  };

  const save = useAction(async () => {
    const checked = checkGoalFields(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      await saveGoal({
        id: editing !== 'new' ? editing?.id : undefined,
        projectId,
        name: form.name,
        kind: form.kind,
        targetAmount: checked.target,
        targetDate: form.date,
        color: form.color,
      });
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setEditing(null);
    onChange();
  });

  const record = useAction(async () => {
    if (!action) return;
    const checked =
      action.kind === 'link'
        ? { errors: checkLinkFields(entry), amount: 0 }
        : checkEntryFields(entry, action.kind === 'contribution' && action.goal.kind === 'goal');
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      if (action.kind === 'contribution') {
        await addContribution({
          projectId,
          goal: action.goal,
          date: entry.date,
          amount: checked.amount,
          bankAccountId: entry.accountId ? Number(entry.accountId) : null,
          memberId: null,
        });
      } else if (action.kind === 'payout') {
        await recordPayout(projectId, action.goal, entry.date, checked.amount);
      } else {
        await linkSaving(projectId, action.goal.id, Number(entry.expenseId));
      }
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setAction(null);
    onChange();
  });

  const remove = useDeletion({
    question: (goal) => `Supprimer l’objectif ${goal.name} ? Les épargnes déjà versées sont conservées.`,
    remove: (goal: SavingsGoal) => deleteGoal(goal.id),
    done: 'Objectif supprimé',
    onChange,
  });

  const submit = (event: Event) => {
    event.preventDefault();
    void save.run();
  };

  const submitAction = (event: Event) => {
    event.preventDefault();
    void record.run();
  };

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Épargner pour un projet</h3>
            <small class="muted">Une tontine est un objectif : ses cotisations sont des épargnes, sa remise un revenu.</small>
          </div>
          <button
            type="button"
            class="btn"
            {...NEW_ENTRY_SHORTCUT}
            onClick={() => {
              setForm(NEW_GOAL);
              setErrors({});
              setEditing('new');
            }}
          >
            + Nouvel objectif
          </button>
        </div>
      </section>
      {goals.length === 0 ? (
        <section class="panel">
          <EmptyState />
        </section>
      ) : (
        <div class="grid goals">
          {goals.map((goal) => {
            const progress = goalProgress(goal, month);
            return (
              <section class="panel goal" key={goal.id} aria-label={goal.name} style={{ borderTop: `4px solid ${goal.color}` }}>
                <div class="panel-header">
                  <div>
                    <h3>{goal.name}</h3>
                    <small class="muted">
                      {goal.kind === 'tontine' ? 'Tontine' : 'Objectif'}
                      {goal.target_date ? ` · pour le ${formatDisplayDate(goal.target_date)}` : ''}
                    </small>
                  </div>
                  <strong>{progress.percent} %</strong>
                </div>
                <div class="bar-bg">
                  <div class="bar-fill" style={{ width: `${progress.percent}%`, background: goal.color }} />
                </div>
                <dl class="goal-figures">
                  <dt>Objectif</dt>
                  <dd>{formatAriary(goal.target_amount)}</dd>
                  <dt>Épargné</dt>
                  <dd>{formatAriary(progress.saved)}</dd>
                  <dt>Reste</dt>
                  <dd>{formatAriary(progress.remaining)}</dd>
                  {progress.perMonth !== null && (
                    <>
                      <dt>Par mois</dt>
                      <dd>{formatAriary(progress.perMonth)}</dd>
                    </>
                  )}
                  {goal.kind === 'tontine' && (
                    <>
                      <dt>Remise reçue</dt>
                      <dd>{formatAriary(goal.received)}</dd>
                    </>
                  )}
                </dl>
                <div>
                  <button type="button" class="btn small" onClick={() => open(goal, 'contribution')}>
                    {goal.kind === 'tontine' ? 'Cotiser' : 'Épargner'}
                  </button>{' '}
                  {goal.kind === 'tontine' ? (
                    <button type="button" class="btn secondary small" onClick={() => open(goal, 'payout')}>
                      Recevoir la remise
                    </button>
                  ) : (
                    <button type="button" class="btn secondary small" onClick={() => open(goal, 'link')}>
                      Lier une épargne
                    </button>
                  )}{' '}
                  <button type="button" class="btn secondary small" onClick={() => startEdit(goal)}>
                    Modifier
                  </button>{' '}
                  <ActionButton
                    cls="btn danger small"
                    busy={remove.runningFor(goal)}
                    disabled={remove.busy}
                    busyLabel={DELETING}
                    onClick={() => void remove.run(goal)}
                  >
                    Supprimer
                  </ActionButton>
                </div>
              </section>
            );
          })}
        </div>
      )}
      {editing !== null && (
        <Modal title={editing === 'new' ? 'Nouvel objectif' : 'Modifier l’objectif'} close={() => setEditing(null)}>
          <form class="form-grid" noValidate onSubmit={submit}>
            <Field label="Nom" error={errors.name}>
              <input
                required
                placeholder="Ex. Moto, rentrée scolaire, tontine du quartier"
                value={form.name}
                onInput={(e) => edit({ name: e.currentTarget.value })}
              />
            </Field>
            <Field label="Genre">
              <select value={form.kind} onChange={(e) => setForm({ ...form, kind: e.currentTarget.value as GoalKind })}>
                <option value="goal">Objectif d’épargne</option>
                <option value="tontine">Tontine</option>
              </select>
            </Field>
            <Field label="Montant visé (Ar)" error={errors.target}>
              <input
                type="text"
                inputMode="numeric"
                required
                value={form.target}
                onInput={(e) => edit({ target: e.currentTarget.value })}
              />
            </Field>
            <Field label="Date visée (facultatif)" error={errors.date}>
              <DateField validOnly value={form.date} onChange={(date) => edit({ date })} />
            </Field>
            <Field label="Couleur">
              <select value={form.color} onChange={(e) => setForm({ ...form, color: e.currentTarget.value })} style={{ color: form.color }}>
                {(GOAL_COLORS.includes(form.color) ? GOAL_COLORS : [form.color, ...GOAL_COLORS]).map((color) => (
                  <option key={color} value={color} style={{ color }}>
                    ■ {color}
                  </option>
                ))}
              </select>
            </Field>
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                Enregistrer
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
      {action && (
        <Modal
          title={
            action.kind === 'payout'
              ? `Remise — ${action.goal.name}`
              : action.kind === 'link'
                ? `Lier une épargne — ${action.goal.name}`
                : `Versement — ${action.goal.name}`
          }
          close={() => setAction(null)}
        >
          <form class="form-grid" noValidate onSubmit={submitAction}>
            {action.kind === 'link' ? (
              <UnlinkedSavingChoice
                projectId={projectId}
                value={entry.expenseId}
                error={errors.expenseId}
                onChoose={(expenseId) => editEntry({ expenseId })}
              />
            ) : (
              <>
                <Field label="Date" error={errors.date}>
                  <DateField validOnly required value={entry.date} onChange={(date) => editEntry({ date })} />
                </Field>
                <Field label="Montant (Ar)" error={errors.amount}>
                  <input
                    type="text"
                    inputMode="numeric"
                    required
                    value={entry.amount}
                    onInput={(e) => editEntry({ amount: e.currentTarget.value })}
                  />
                </Field>
                {action.kind === 'contribution' && action.goal.kind === 'goal' && (
                  <Field label="Compte d’épargne" error={errors.accountId}>
                    <select value={entry.accountId} onChange={(e) => editEntry({ accountId: e.currentTarget.value })}>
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
              <ActionButton type="submit" busy={record.busy} busyLabel={SAVING}>
                Enregistrer
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}

function UnlinkedSavingChoice({
  projectId,
  value,
  error,
  onChoose,
}: {
  projectId: number;
  value: string;
  error?: string;
  onChoose: (expenseId: string) => void;
}) {
  const { savings } = useLoad(() => ({ savings: () => listUnlinkedSavings(projectId) }), [projectId]);
  return (
    <Field label="Épargne" cls="span-4" error={error}>
      <select value={value} onChange={(e) => onChoose(e.currentTarget.value)}>
        <option value="">{savings && !savings.length ? 'Aucune épargne sans objectif' : 'Choisir une épargne'}</option>
        {(savings ?? []).map((saving) => (
          <option key={saving.id} value={String(saving.id)}>
            {formatDisplayDate(saving.date)} — {saving.label} — {formatAriary(saving.amount)}
          </option>
        ))}
      </select>
    </Field>
  );
}
