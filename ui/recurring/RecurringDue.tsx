import { formatAriary, formatDisplayDate } from '../lib/helpers';
import { ActionButton, SAVING } from '../shell/ActionButton';
import { askConfirm, askInput, showMessage } from '../shell/dialogs';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { dueDate, enterRecurring, skipRecurring, type RecurringEntry } from './recurring';
import { readPositiveAmount } from './recurringChecks';

/**
 * The dashboard's "À saisir ce mois-ci": each template of the month waits for the user's word.
 * The dashboard reads `pending` with its figures, and again after `onChange`.
 */
export function RecurringDue({ month, pending, onChange }: { month: string; pending?: RecurringEntry[]; onChange: () => void }) {
  // One answer at a time for the whole list; `press` names the button that was pressed.
  const act = useAction(async (_press: string, work: () => Promise<void>) => {
    try {
      await work();
    } catch (error) {
      void showRefusal(error);
    }
    onChange();
  });
  if (!pending?.length) return null;

  const enter = (entry: RecurringEntry) =>
    act.run(`enter-${entry.id}`, async () => {
      const date = formatDisplayDate(dueDate(month, entry.day_of_month));
      if (!(await askConfirm(`Saisir « ${entry.label} » de ${formatAriary(entry.amount)} au ${date} ?`))) return;
      await enterRecurring(entry, month, entry.amount);
    });

  const enterChanged = (entry: RecurringEntry) =>
    act.run(`change-${entry.id}`, async () => {
      const typed = await askInput(`Montant de « ${entry.label} » pour ce mois (Ar)`, String(entry.amount));
      if (typed === null) return;
      const amount = readPositiveAmount(typed);
      if (amount.error !== undefined) {
        await showMessage(amount.error);
        return;
      }
      await enterRecurring(entry, month, amount.amount);
    });

  const skip = (entry: RecurringEntry) =>
    act.run(`skip-${entry.id}`, async () => {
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
                  <span class={entry.kind === 'income' ? 'pill income' : 'pill expense'}>
                    {entry.kind === 'income' ? 'Revenu' : 'Dépense'}
                  </span>
                </td>
                <td class="num">
                  <strong>{formatAriary(entry.amount)}</strong>
                </td>
                <td class="right">
                  <ActionButton
                    cls="btn small"
                    busy={act.runningFor(`enter-${entry.id}`)}
                    disabled={act.busy}
                    busyLabel={SAVING}
                    onClick={() => void enter(entry)}
                  >
                    Saisir
                  </ActionButton>{' '}
                  <ActionButton
                    cls="btn secondary small"
                    busy={act.runningFor(`change-${entry.id}`)}
                    disabled={act.busy}
                    busyLabel={SAVING}
                    onClick={() => void enterChanged(entry)}
                  >
                    Saisir un autre montant
                  </ActionButton>{' '}
                  <ActionButton
                    cls="btn ghost small"
                    busy={act.runningFor(`skip-${entry.id}`)}
                    disabled={act.busy}
                    busyLabel={SAVING}
                    onClick={() => void skip(entry)}
                  >
                    Ignorer ce mois
                  </ActionButton>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
