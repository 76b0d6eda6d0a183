import { askConfirm, showMessage } from '../shell/dialogs';
import { useRunOnce } from '../shell/useRunOnce';
import { budgetsToCopy, copyBudgets, copySummary } from './budgetCopy';

/** "Copier le mois précédent": asks with the list, then copies once however often it is pressed. */
export function CopyPreviousMonthButton({ projectId, month, onChange }: { projectId: number; month: string; onChange: () => void }) {
  const { busy, runOnce } = useRunOnce();
  const copy = () =>
    runOnce(async () => {
      try {
        const budgets = await budgetsToCopy(projectId, month);
        if (!budgets.length) {
          await showMessage('Aucun budget à copier : le mois précédent n’a pas de budget qui manque à ce mois-ci.');
          return;
        }
        if (!(await askConfirm(`Copier ces budgets du mois précédent ? ${copySummary(budgets)}`))) return;
        const added = await copyBudgets(projectId, month, budgets);
        onChange();
        await showMessage(added === 1 ? '1 budget ajouté.' : `${added} budgets ajoutés.`);
      } catch (error) {
        void showMessage(String(error));
      }
    });
  return (
    <button type="button" class="btn secondary" disabled={busy} onClick={() => void copy()}>
      Copier le mois précédent
    </button>
  );
}
