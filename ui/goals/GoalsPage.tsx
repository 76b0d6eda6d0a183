import { useState } from 'preact/hooks';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { DateField } from '../shell/DateField';
import { currentMonth, formatAriary, formatDisplayDate, todayInMadagascar, toWholeAmount } from '../lib/helpers';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { askConfirm, showMessage } from '../shell/dialogs';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { useRunOnce } from '../shell/useRunOnce';
import { listBankAccounts } from '../ledger/banks';
import {
  DEFAULT_GOAL_COLOR,
  GOAL_COLORS,
  addContribution,
  checkGoalForm,
  deleteGoal,
  goalProgress,
  linkSaving,
  listGoals,
  listUnlinkedSavings,
  recordPayout,
  saveGoal,
  type GoalInput,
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
    { goals: () => listGoals(projectId), accounts: () => listBankAccounts(projectId) },
    [projectId, version],
  );
  const [editing, setEditing] = useState<SavingsGoal | null | 'new'>(null);
  const [form, setForm] = useState<GoalForm>(NEW_GOAL);
  const [action, setAction] = useState<Action | null>(null);
  const [entry, setEntry] = useState({ date: todayInMadagascar(), amount: '', accountId: '', expenseId: '' });
  const { busy, runOnce } = useRunOnce();
  const month = currentMonth();

  const startEdit = (goal: SavingsGoal) => {
    setForm({ name: goal.name, kind: goal.kind, target: String(goal.target_amount), date: goal.target_date ?? '', color: goal.color });
    setEditing(goal);
  };

  const open = (goal: SavingsGoal, kind: Action['kind']) => {
    setEntry({ date: todayInMadagascar(), amount: '', accountId: String(accounts[0]?.id ?? ''), expenseId: '' });
    setAction({ goal, kind });
  };

  const submit = (event: Event) => {
    event.preventDefault();
    void runOnce(async () => {
      const input: GoalInput = {
        id: editing !== 'new' ? editing?.id : undefined,
        projectId,
        name: form.name,
        kind: form.kind,
        targetAmount: toWholeAmount(form.target),
        targetDate: form.date,
        color: form.color,
      };
      const problem = checkGoalForm(input);
      if (problem) {
        void showMessage(problem);
        return;
      }
      try {
        await saveGoal(input);
      } catch (error) {
        void showMessage(String(error));
        return;
      }
      setEditing(null);
      onChange();
    });
  };

  const submitAction = (event: Event) => {
    event.preventDefault();
    if (!action) return;
    void runOnce(async () => {
      const amount = toWholeAmount(entry.amount);
      try {
        if (action.kind === 'contribution') {
          await addContribution({
            projectId,
            goal: action.goal,
            date: entry.date,
            amount,
            bankAccountId: entry.accountId ? Number(entry.accountId) : null,
            memberId: null,
          });
        } else if (action.kind === 'payout') {
          await recordPayout(projectId, action.goal, entry.date, amount);
        } else {
          if (!entry.expenseId) throw 'Choisissez une épargne.';
          await linkSaving(projectId, action.goal.id, Number(entry.expenseId));
        }
      } catch (error) {
        void showMessage(String(error));
        return;
      }
      setAction(null);
      onChange();
    });
  };

  const remove = async (goal: SavingsGoal) => {
    if (!(await askConfirm(`Supprimer l’objectif ${goal.name} ? Les épargnes déjà versées sont conservées.`))) return;
    try {
      await deleteGoal(goal.id);
    } catch (error) {
      void showMessage(String(error));
      return;
    }
    onChange();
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
                  <button type="button" class="btn danger small" onClick={() => void remove(goal)}>
                    Supprimer
                  </button>
                </div>
              </section>
            );
          })}
        </div>
      )}
      {editing !== null && (
        <Modal title={editing === 'new' ? 'Nouvel objectif' : 'Modifier l’objectif'} close={() => setEditing(null)}>
          <form class="form-grid" onSubmit={submit}>
            <Field label="Nom">
              <input required placeholder="Ex. Moto, rentrée scolaire, tontine du quartier" value={form.name} onInput={(e) => setForm({ ...form, name: e.currentTarget.value })} />
            </Field>
            <Field label="Genre">
              <select value={form.kind} onChange={(e) => setForm({ ...form, kind: e.currentTarget.value as GoalKind })}>
                <option value="goal">Objectif d’épargne</option>
                <option value="tontine">Tontine</option>
              </select>
            </Field>
            <Field label="Montant visé (Ar)">
              <input type="number" required min={1} step={1} value={form.target} onInput={(e) => setForm({ ...form, target: e.currentTarget.value })} />
            </Field>
            <Field label="Date visée (facultatif)">
              <DateField validOnly value={form.date} onChange={(date) => setForm({ ...form, date })} />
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
              <button type="submit" class="btn" disabled={busy}>
                Enregistrer
              </button>
            </div>
          </form>
        </Modal>
      )}
      {action && (
        <Modal
          title={action.kind === 'payout' ? `Remise — ${action.goal.name}` : action.kind === 'link' ? `Lier une épargne — ${action.goal.name}` : `Versement — ${action.goal.name}`}
          close={() => setAction(null)}
        >
          <form class="form-grid" onSubmit={submitAction}>
            {action.kind === 'link' ? (
              <UnlinkedSavingChoice projectId={projectId} value={entry.expenseId} onChoose={(expenseId) => setEntry({ ...entry, expenseId })} />
            ) : (
              <>
                <Field label="Date">
                  <DateField validOnly required value={entry.date} onChange={(date) => setEntry({ ...entry, date })} />
                </Field>
                <Field label="Montant (Ar)">
                  <input type="number" required min={1} step={1} value={entry.amount} onInput={(e) => setEntry({ ...entry, amount: e.currentTarget.value })} />
                </Field>
                {action.kind === 'contribution' && action.goal.kind === 'goal' && (
                  <Field label="Compte d’épargne">
                    <select value={entry.accountId} onChange={(e) => setEntry({ ...entry, accountId: e.currentTarget.value })}>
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
              <button type="submit" class="btn" disabled={busy}>
                Enregistrer
              </button>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}

function UnlinkedSavingChoice({ projectId, value, onChoose }: { projectId: number; value: string; onChoose: (expenseId: string) => void }) {
  const { savings } = useLoad({ savings: () => listUnlinkedSavings(projectId) }, [projectId]);
  return (
    <Field label="Épargne" cls="span-4">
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
