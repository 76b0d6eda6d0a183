import { ActionButton } from '../shell/ActionButton';
import { askConfirm, showMessage } from '../shell/dialogs';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { budgetsToCopy, copyBudgets, copySummary } from './budgetCopy';

/** "Copier le mois précédent": asks with the list, then copies once however often it is pressed. */
export function CopyPreviousMonthButton({ projectId, month, onChange }: { projectId: number; month: string; onChange: () => void }) {
  const copy = useAction(async () => {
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
      void showRefusal(error);
    }
  });
  return (
    <ActionButton cls="btn secondary" busy={copy.busy} busyLabel="Copie…" onClick={() => void copy.run()}>
      Copier le mois précédent
    </ActionButton>
  );
}
