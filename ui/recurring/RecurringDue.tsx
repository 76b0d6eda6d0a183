import { currentMonth, formatAriary, formatDisplayDate, toWholeAmount } from '../lib/helpers';
import { askConfirm, askInput, showMessage } from '../shell/dialogs';
import { useLoad } from '../shell/useLoad';
import { useRunOnce } from '../shell/useRunOnce';
import { dueDate, enterRecurring, pendingRecurring, skipRecurring, type RecurringEntry } from './recurring';

/** The dashboard's "À saisir ce mois-ci": each template of the month waits for the user's word. */
export function RecurringDue({ projectId, version, onChange }: { projectId: number; version: number; onChange: () => void }) {
  const month = currentMonth();
  const { pending } = useLoad({ pending: () => pendingRecurring(projectId, month) }, [projectId, version, month], { quiet: true });
  const { busy, runOnce } = useRunOnce();
  if (!pending?.length) return null;

  const act = (action: () => Promise<void>) =>
    void runOnce(async () => {
      try {
        await action();
      } catch (error) {
        void showMessage(String(error));
      }
      onChange();
    });

  const enter = (entry: RecurringEntry) =>
    act(async () => {
      const date = formatDisplayDate(dueDate(month, entry.day_of_month));
      if (!(await askConfirm(`Saisir « ${entry.label} » de ${formatAriary(entry.amount)} au ${date} ?`))) return;
      await enterRecurring(entry, month, entry.amount);
    });

  const enterChanged = (entry: RecurringEntry) =>
    act(async () => {
      const typed = await askInput(`Montant de « ${entry.label} » pour ce mois (Ar)`, String(entry.amount));
      if (typed === null) return;
      const amount = toWholeAmount(typed);
      if (amount === 0) {
        await showMessage('Le montant doit être supérieur à zéro.');
        return;
      }
      await enterRecurring(entry, month, amount);
    });

  const skip = (entry: RecurringEntry) =>
    act(async () => {
      if (!(await askConfirm(`Ignorer « ${entry.label} » pour ce mois ?`))) return;
      await skipRecurring(entry, month);
    });

  return (
    <section class="panel recurring-due">
      <div class="panel-header">
        <h3>À saisir ce mois-ci</h3>
        <span class="muted">{pending.length} opération(s) récurrente(s)</span>
      </div>
      <div class="table-wrap">
        <table>
          <tbody>
            {pending.map((entry) => (
              <tr key={entry.id}>
                <td class="date">{formatDisplayDate(dueDate(month, entry.day_of_month))}</td>
                <td>
                  <strong>{entry.label}</strong>
                </td>
                <td>
                  <span class={entry.kind === 'income' ? 'pill income' : 'pill expense'}>{entry.kind === 'income' ? 'Revenu' : 'Dépense'}</span>
                </td>
                <td class="num">
                  <strong>{formatAriary(entry.amount)}</strong>
                </td>
                <td class="right">
                  <button type="button" class="btn small" disabled={busy} onClick={() => enter(entry)}>
                    Saisir
                  </button>{' '}
                  <button type="button" class="btn secondary small" disabled={busy} onClick={() => enterChanged(entry)}>
                    Saisir un autre montant
                  </button>{' '}
                  <button type="button" class="btn ghost small" disabled={busy} onClick={() => skip(entry)}>
                    Ignorer ce mois
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
