import { useState } from 'preact/hooks';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { DateField } from '../shell/DateField';
import { formatAriary, formatDisplayDate, todayInMadagascar, toWholeAmount } from '../lib/helpers';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { KpiCard } from '../shell/KpiCard';
import { Modal } from '../shell/Modal';
import { askConfirm, showMessage } from '../shell/dialogs';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { useRunOnce } from '../shell/useRunOnce';
import {
  DIRECTIONS,
  checkLoanForm,
  deleteLoan,
  directionLabel,
  listLoans,
  listRepayments,
  loanDate,
  recordRepayment,
  saveLoan,
  type Loan,
  type LoanDirection,
  type LoanInput,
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
  const { loans = [] } = useLoad({ loans: () => listLoans(projectId) }, [projectId, version]);
  const [editing, setEditing] = useState<Loan | null | 'new'>(null);
  const [form, setForm] = useState<LoanForm>(newLoanForm);
  const [repaying, setRepaying] = useState<Loan | null>(null);
  const [repayment, setRepayment] = useState({ date: todayInMadagascar(), amount: '' });
  const { busy, runOnce } = useRunOnce();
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
    setEditing(loan);
  };

  const submit = (event: Event) => {
    event.preventDefault();
    void runOnce(async () => {
      const changed = editing !== 'new' ? editing : null;
      const input: LoanInput = { id: changed?.id, projectId, ...form, amount: toWholeAmount(form.amount) };
      const problem = checkLoanForm(input, changed?.repaid ?? 0);
      if (problem) {
        void showMessage(problem);
        return;
      }
      try {
        await saveLoan(input);
      } catch (error) {
        void showMessage(String(error));
        return;
      }
      setEditing(null);
      onChange();
    });
  };

  const submitRepayment = (event: Event) => {
    event.preventDefault();
    if (!repaying) return;
    void runOnce(async () => {
      try {
        await recordRepayment(projectId, repaying, repayment.date, toWholeAmount(repayment.amount));
      } catch (error) {
        void showMessage(String(error));
        return;
      }
      setRepaying(null);
      onChange();
    });
  };

  const remove = async (loan: Loan) => {
    if (!(await askConfirm(`Supprimer le prêt de ${loan.person} et ses remboursements ?`))) return;
    try {
      await deleteLoan(loan.id);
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
            <h3>Argent prêté et emprunté</h3>
            <small class="muted">Un remboursement reçu devient un revenu, un remboursement payé une dépense du mois.</small>
          </div>
          <button
            type="button"
            class="btn"
            {...NEW_ENTRY_SHORTCUT}
            onClick={() => {
              setForm(newLoanForm());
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
            <tbody>
              {loans.length === 0 ? (
                <tr>
                  <td colSpan={9}>
                    <EmptyState />
                  </td>
                </tr>
              ) : (
                loans.map((loan) => {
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
                        <button type="button" class="btn danger small" onClick={() => void remove(loan)}>
                          Supprimer
                        </button>
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        </div>
      </section>
      {editing !== null && (
        <Modal title={editing === 'new' ? 'Nouveau prêt ou dette' : 'Modifier le prêt'} close={() => setEditing(null)}>
          <form class="form-grid" onSubmit={submit}>
            <Field label="Sens" cls="span-2">
              <select value={form.direction} onChange={(e) => setForm({ ...form, direction: e.currentTarget.value as LoanDirection })}>
                {DIRECTIONS.map((direction) => (
                  <option key={direction.value} value={direction.value}>
                    {direction.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Personne">
              <input required value={form.person} onInput={(e) => setForm({ ...form, person: e.currentTarget.value })} />
            </Field>
            <Field label="Montant (Ar)">
              <input type="number" required min={1} step={1} value={form.amount} onInput={(e) => setForm({ ...form, amount: e.currentTarget.value })} />
            </Field>
            <Field label="Date">
              <DateField validOnly required value={form.date} onChange={(date) => setForm({ ...form, date })} />
            </Field>
            <Field label="Échéance (facultatif)">
              <DateField validOnly value={form.dueDate} onChange={(date) => setForm({ ...form, dueDate: date })} />
            </Field>
            <Field label="Note (facultatif)" cls="span-2">
              <input value={form.note} onInput={(e) => setForm({ ...form, note: e.currentTarget.value })} />
            </Field>
            <div class="span-4 right">
              <button type="submit" class="btn" disabled={busy}>
                Enregistrer
              </button>
            </div>
          </form>
        </Modal>
      )}
      {repaying && (
        <Modal title={`Remboursement — ${repaying.person}`} close={() => setRepaying(null)}>
          <RepaymentHistory loan={repaying} />
          <form class="form-grid" onSubmit={submitRepayment}>
            <Field label="Date">
              <DateField validOnly required value={repayment.date} onChange={(date) => setRepayment({ ...repayment, date })} />
            </Field>
            <Field label="Montant (Ar)">
              <input
                type="number"
                required
                min={1}
                step={1}
                value={repayment.amount}
                onInput={(e) => setRepayment({ ...repayment, amount: e.currentTarget.value })}
              />
            </Field>
            <div class="span-4 right">
              <small class="muted">Reste dû : {formatAriary(repaying.remaining)}</small>{' '}
              <button type="submit" class="btn" disabled={busy}>
                Enregistrer le remboursement
              </button>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}

function RepaymentHistory({ loan }: { loan: Loan }) {
  const { repayments } = useLoad({ repayments: () => listRepayments(loan.id) }, [loan.id]);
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
