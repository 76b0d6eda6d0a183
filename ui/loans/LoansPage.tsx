import { useState } from 'preact/hooks';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { DateField } from '../shell/DateField';
import { formatAriary, formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { EmptyState } from '../shell/EmptyState';
import { LongTableBody } from '../shell/LongTable';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import { hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import type { PageProps } from '../shell/pageProps';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useDeletion } from '../shell/useDeletion';
import { useLoad } from '../shell/useLoad';
import { checkLoanFields, checkRepaymentFields } from './loanChecks';
import {
  DIRECTIONS,
  deleteLoan,
  directionLabel,
  listLoans,
  listRepayments,
  loanDate,
  recordRepayment,
  saveLoan,
  type Loan,
  type LoanDirection,
} from './loans';

interface LoanForm {
  direction: LoanDirection;
  person: string;
  amount: string;
  date: string;
  dueDate: string;
  note: string;
}

const newLoanForm = (): LoanForm => ({ direction: 'owed', person: '', amount: '', date: todayInMadagascar(), dueDate: '', note: '' });

function loanState(loan: Loan, today: string): { text: string; cls: string } {
  if (loan.remaining === 0) return { text: 'Soldé', cls: 'pill income' };
  if (loan.due_date && loan.due_date < today) return { text: 'En retard', cls: 'pill expense' };
  return { text: 'En cours', cls: 'pill' };
}

export function LoansPage({ projectId, version, onChange }: PageProps) {
  const { loans = [] } = useLoad(() => ({ loans: () => listLoans(projectId) }), [projectId], { reloadOn: [version] });
  const [editing, setEditing] = useState<Loan | null | 'new'>(null);
  const [form, setForm] = useState<LoanForm>(newLoanForm);
  const [repaying, setRepaying] = useState<Loan | null>(null);
  const [repayment, setRepayment] = useState({ date: todayInMadagascar(), amount: '' });
  const [errors, setErrors] = useState<FieldErrors>({});
  const edit = (changes: Partial<LoanForm>) => {
    setForm((current) => ({ ...current, ...changes }));
    setErrors((current) => withoutErrorsFor(current, changes));
  };
  const editRepayment = (changes: Partial<typeof repayment>) => {
    setRepayment((current) => ({ ...current, ...changes }));
    setErrors((current) => withoutErrorsFor(current, changes));
  };
  const today = todayInMadagascar();

  const owedToFamily = loans.filter((loan) => loan.direction === 'owed').reduce((sum, loan) => sum + loan.remaining, 0);
  const owedByFamily = loans.filter((loan) => loan.direction === 'owing').reduce((sum, loan) => sum + loan.remaining, 0);

  const startEdit = (loan: Loan) => {
    setForm({
      direction: loan.direction,
      person: loan.person,
      amount: String(loan.total_amount),
      date: loanDate(loan),
      dueDate: loan.due_date ?? '',
      note: loan.note,
    });
    setErrors({});
    setEditing(loan);
  };

  const save = useAction(async () => {
    const changed = editing !== 'new' ? editing : null;
    const checked = checkLoanFields(form, changed?.repaid ?? 0);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      await saveLoan({ id: changed?.id, projectId, ...form, amount: checked.amount });
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setEditing(null);
    onChange();
  });

  const repay = useAction(async () => {
    if (!repaying) return;
    const checked = checkRepaymentFields(repayment, repaying.remaining);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      await recordRepayment(projectId, repaying, repayment.date, checked.amount);
    } catch (error) {
      void showRefusal(error);
      return;
    }
    setRepaying(null);
    onChange();
  });

  const remove = useDeletion({
    question: (loan) => `Supprimer le prêt de ${loan.person} et ses remboursements ?`,
    remove: (loan: Loan) => deleteLoan(loan.id),
    done: 'Prêt supprimé',
    onChange,
  });

  const submit = (event: Event) => {
    event.preventDefault();
    void save.run();
  };

  const submitRepayment = (event: Event) => {
    event.preventDefault();
    void repay.run();
  };

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Argent prêté et emprunté</h3>
            <small class="muted">Un remboursement reçu devient un revenu, un remboursement payé une dépense du mois.</small>
          </div>
          <button
            type="button"
            class="btn"
            {...NEW_ENTRY_SHORTCUT}
            onClick={() => {
              setForm(newLoanForm());
              setErrors({});
              setEditing('new');
            }}
          >
            + Nouveau prêt ou dette
          </button>
        </div>
      </section>
      <div class="grid cards">
        <KpiCard label="On doit à la famille" value={owedToFamily} kind="income" />
        <KpiCard label="La famille doit" value={owedByFamily} kind="expense" />
      </div>
      <section class="panel">
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>Personne</th>
                <th>Sens</th>
                <th>Échéance</th>
                <th class="num">Montant</th>
                <th class="num">Remboursé</th>
                <th class="num">Reste</th>
                <th>État</th>
                <th></th>
              </tr>
            </thead>
            {loans.length === 0 ? (
              <tbody>
                <tr>
                  <td colSpan={9}>
                    <EmptyState />
                  </td>
                </tr>
              </tbody>
            ) : (
              <LongTableBody
                rows={loans}
                columns={9}
                rowKey={(loan) => loan.id}
                row={(loan) => {
                  const state = loanState(loan, today);
                  return (
                    <tr key={loan.id}>
                      <td class="date">{formatDisplayDate(loanDate(loan))}</td>
                      <td>
                        <strong>{loan.person}</strong>
                        {loan.note && <small class="muted"> · {loan.note}</small>}
                      </td>
                      <td>{directionLabel(loan.direction)}</td>
                      <td class="date">{formatDisplayDate(loan.due_date)}</td>
                      <td class="num">{formatAriary(loan.total_amount)}</td>
                      <td class="num">{formatAriary(loan.repaid)}</td>
                      <td class="num">
                        <strong>{formatAriary(loan.remaining)}</strong>
                      </td>
                      <td>
                        <span class={state.cls}>{state.text}</span>
                      </td>
                      <td>
                        {loan.remaining > 0 && (
                          <>
                            <button
                              type="button"
                              class="btn small"
                              onClick={() => {
                                setRepayment({ date: today, amount: String(loan.remaining) });
                                setErrors({});
                                setRepaying(loan);
                              }}
                            >
                              Remboursement
                            </button>{' '}
                          </>
                        )}
                        <button type="button" class="btn secondary small" onClick={() => startEdit(loan)}>
                          Modifier
                        </button>{' '}
                        <ActionButton
                          cls="btn danger small"
                          busy={remove.runningFor(loan)}
                          disabled={remove.busy}
                          busyLabel={DELETING}
                          onClick={() => void remove.run(loan)}
                        >
                          Supprimer
                        </ActionButton>
                      </td>
                    </tr>
                  );
                }}
              />
            )}
          </table>
        </div>
      </section>
      {editing !== null && (
        <Modal title={editing === 'new' ? 'Nouveau prêt ou dette' : 'Modifier le prêt'} close={() => setEditing(null)}>
          <form class="form-grid" noValidate onSubmit={submit}>
            <Field label="Sens" cls="span-2">
              <select value={form.direction} onChange={(e) => setForm({ ...form, direction: e.currentTarget.value as LoanDirection })}>
                {DIRECTIONS.map((direction) => (
                  <option key={direction.value} value={direction.value}>
                    {direction.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Personne" error={errors.person}>
              <input required value={form.person} onInput={(e) => edit({ person: e.currentTarget.value })} />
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
            <Field label="Date" error={errors.date}>
              <DateField validOnly required value={form.date} onChange={(date) => edit({ date })} />
            </Field>
            <Field label="Échéance (facultatif)" error={errors.dueDate}>
              <DateField validOnly value={form.dueDate} onChange={(dueDate) => edit({ dueDate })} />
            </Field>
            <Field label="Note (facultatif)" cls="span-2">
              <input value={form.note} onInput={(e) => setForm({ ...form, note: e.currentTarget.value })} />
            </Field>
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                Enregistrer
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
      {repaying && (
        <Modal title={`Remboursement — ${repaying.person}`} close={() => setRepaying(null)}>
          <RepaymentHistory loan={repaying} />
          <form class="form-grid" noValidate onSubmit={submitRepayment}>
            <Field label="Date" error={errors.date}>
              <DateField validOnly required value={repayment.date} onChange={(date) => editRepayment({ date })} />
            </Field>
            <Field label="Montant (Ar)" error={errors.amount}>
              <input
                type="text"
                inputMode="numeric"
                required
                value={repayment.amount}
                onInput={(e) => editRepayment({ amount: e.currentTarget.value })}
              />
            </Field>
            <div class="span-4 right">
              <small class="muted">Reste dû : {formatAriary(repaying.remaining)}</small>{' '}
              <ActionButton type="submit" busy={repay.busy} busyLabel={SAVING}>
                Enregistrer le remboursement
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}

function RepaymentHistory({ loan }: { loan: Loan }) {
  const { repayments } = useLoad(() => ({ repayments: () => listRepayments(loan.id) }), [loan.id]);
  if (!repayments?.length) return null;
  return (
    <ul class="repayments">
      {repayments.map((repayment) => (
        <li key={`${repayment.date}-${repayment.id}`}>
          {formatDisplayDate(repayment.date)} — {formatAriary(repayment.amount)}
        </li>
      ))}
    </ul>
  );
}
