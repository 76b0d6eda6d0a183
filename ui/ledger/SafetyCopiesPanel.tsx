import { useState } from 'preact/hooks';
import { ActionButton } from '../shell/ActionButton';
import { askConfirm, showMessage } from '../shell/dialogs';
import { refusalText } from '../shell/refusals';
import { safetyCopyRestoreRefusal } from '../shell/safetyCopies';
import { useAction } from '../shell/useAction';
import { useLoad } from '../shell/useLoad';
import { formatCopyDate, formatCopySize, listSafetyCopies, restoreCopyQuestion, restoreFromSafetyCopy, type SafetyCopy } from './settings';

/** The host's copies of the whole database, newest first, each of which can be restored. */
export function SafetyCopiesPanel() {
  const { copies } = useLoad(() => ({ copies: listSafetyCopies }), [], { quiet: true });
  // The row whose restore is under way, once the user has said yes.
  const [restoring, setRestoring] = useState('');

  const restore = useAction(async (copy: SafetyCopy) => {
    try {
      if (!(await askConfirm(restoreCopyQuestion(copy)))) return;
      setRestoring(copy.name);
      if (!(await restoreFromSafetyCopy(copy.name, askConfirm))) return;
    } catch (error) {
      await showMessage(`Restauration impossible : ${safetyCopyRestoreRefusal(error) ?? refusalText(error, 'restore')}`);
      return;
    } finally {
      setRestoring('');
    }
    location.reload();
  });

  return (
    <section class="panel">
      <h3>Copies de sécurité</h3>
      <p>
        Une copie de toute la base est faite au premier démarrage de chaque jour et avant chaque restauration ; les dix plus récentes sont
        gardées.
      </p>
      {copies && copies.length === 0 && <p class="muted">Aucune copie de sécurité pour le moment.</p>}
      {copies && copies.length > 0 && (
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>Taille</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {copies.map((copy) => (
                <tr key={copy.name}>
                  <td>{formatCopyDate(copy.takenAt)}</td>
                  <td>{formatCopySize(copy.size)}</td>
                  <td>
                    <ActionButton
                      cls="btn secondary small"
                      busy={restoring === copy.name}
                      busyLabel="Restauration…"
                      disabled={restore.busy}
                      attributes={{ 'aria-label': `Restaurer la copie du ${formatCopyDate(copy.takenAt)}` }}
                      onClick={() => void restore.run(copy)}
                    >
                      Restaurer
                    </ActionButton>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
