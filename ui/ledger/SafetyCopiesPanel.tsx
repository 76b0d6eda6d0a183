import { useRef, useState } from 'preact/hooks';
import { askConfirm, showMessage } from '../shell/dialogs';
import { useLoad } from '../shell/useLoad';
import { formatCopyDate, formatCopySize, listSafetyCopies, restoreCopyQuestion, restoreFromSafetyCopy, type SafetyCopy } from './settings';

/** The host's copies of the whole database, newest first, each of which can be restored. */
export function SafetyCopiesPanel() {
  const { copies } = useLoad(() => ({ copies: listSafetyCopies }), [], { quiet: true });
  const [restoring, setRestoring] = useState('');
  // Presses that come before the page has redrawn find the restore already under way.
  const underWay = useRef(false);

  const restore = async (copy: SafetyCopy) => {
    if (underWay.current) return;
    underWay.current = true;
    try {
      if (!(await askConfirm(restoreCopyQuestion(copy)))) return;
      setRestoring(copy.name);
      if (!(await restoreFromSafetyCopy(copy.name, askConfirm))) return;
    } catch (error) {
      await showMessage(`Restauration impossible : ${String(error)}`);
      return;
    } finally {
      setRestoring('');
      underWay.current = false;
    }
    location.reload();
  };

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
                    <button
                      type="button"
                      class="btn secondary small"
                      disabled={restoring !== ''}
                      aria-label={`Restaurer la copie du ${formatCopyDate(copy.takenAt)}`}
                      onClick={() => void restore(copy)}
                    >
                      {restoring === copy.name ? 'Restauration…' : 'Restaurer'}
                    </button>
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
