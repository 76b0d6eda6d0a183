import { useState } from 'preact/hooks';
import { currentMonth, formatAriary } from '../lib/helpers';
import { announce } from '../shell/notices';
import { MonthPicker } from '../shell/MonthPicker';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { KpiCard } from '../shell/KpiCard';
import type { PageProps } from '../shell/pageProps';
import { useDeletion } from '../shell/useDeletion';
import { useLoad } from '../shell/useLoad';
import { listAccountChoices } from './banks';
import { BudgetDialog, formFromBudget, newBudgetForm, type BudgetForm } from './BudgetDialog';
import { BudgetList } from './BudgetList';
import { deleteBudget, listBudgets, listCustomCategories, type BudgetItem } from './budgets';
import { monthAvailability, type MonthAvailability } from './income';
import { CopyPreviousMonthButton } from './CopyPreviousMonthButton';

const NO_MONEY: MonthAvailability = { carryIn: 0, income: 0, expense: 0, available: 0 };

export function BudgetsPage({ projectId, version, onChange }: PageProps) {
  const [month, setMonth] = useState(currentMonth);
  const {
    budgets = [],
    accounts = [],
    customCategories = [],
    availability = NO_MONEY,
  } = useLoad(
    () => ({
      budgets: () => listBudgets(projectId, month),
      accounts: () => listAccountChoices(projectId),
      customCategories: () => listCustomCategories(projectId),
      availability: () => monthAvailability(projectId, month),
    }),
    [projectId, month],
    { reloadOn: [version] },
  );
  // null: closed; otherwise the budget's id (0 for a new one) and what the dialog opens with.
  const [opening, setOpening] = useState<{ id: number; form: BudgetForm } | null>(null);

  const available = availability.carryIn + availability.income;
  const plannedTotal = budgets.reduce((sum, budget) => sum + Number(budget.planned_amount), 0);
  const spentTotal = budgets.reduce((sum, budget) => sum + Number(budget.spent), 0);
  const left = available - plannedTotal;

  const startNew = () => setOpening({ id: 0, form: newBudgetForm() });
  const startEdit = (budget: BudgetItem) => setOpening({ id: budget.id, form: formFromBudget(budget) });

  const saved = () => {
    setOpening(null);
    announce('Budget enregistré');
    onChange();
  };

  const remove = useDeletion({
    question: () => 'Supprimer ce budget ? Les dépenses déjà enregistrées seront conservées sans budget associé.',
    remove: (budget: BudgetItem) => deleteBudget(budget.id),
    done: 'Budget supprimé',
    onChange,
  });

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Budgets du mois</h3>
            <small class="muted">Chaque dépense réelle réduira automatiquement le budget correspondant.</small>
          </div>
          <div>
            <CopyPreviousMonthButton projectId={projectId} month={month} onChange={onChange} />{' '}
            <button type="button" class="btn" {...NEW_ENTRY_SHORTCUT} onClick={startNew}>
              + Définir le budget mensuel
            </button>
          </div>
        </div>
        <div class="toolbar">
          <MonthPicker label="Mois" value={month} onChange={setMonth} />
        </div>
      </section>
      <div class="grid cards">
        <KpiCard label="Report + revenus du mois" value={available} kind="income" />
        <KpiCard label="Budgets prévus" value={plannedTotal} />
        <KpiCard label="Reste après budgets" value={left} kind={left < 0 ? 'expense' : 'income'} />
        <KpiCard label="Dépenses déjà réalisées" value={spentTotal} kind="expense" />
      </div>
      {available < plannedTotal && (
        <div class="alert">
          <strong>Attention :</strong>
          {' les budgets dépassent l’argent disponible de '}
          {formatAriary(plannedTotal - available)}.
        </div>
      )}
      <BudgetList budgets={budgets} onEdit={startEdit} remove={remove} />
      {opening && (
        <BudgetDialog
          projectId={projectId}
          month={month}
          editingId={opening.id}
          opening={opening.form}
          accounts={accounts}
          customCategories={customCategories.map((row) => row.name)}
          close={() => setOpening(null)}
          onSaved={saved}
        />
      )}
    </>
  );
}
