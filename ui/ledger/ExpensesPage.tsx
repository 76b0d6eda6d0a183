import { useMemo, useState } from 'preact/hooks';
import { currentMonth, formatAriary } from '../lib/helpers';
import { matchesSearch, searchPattern } from '../lib/search';
import { announce } from '../shell/notices';
import { MonthPicker } from '../shell/MonthPicker';
import { NEW_ENTRY_SHORTCUT, SEARCH_SHORTCUT } from '../shell/shortcuts';
import { KpiCard } from '../shell/KpiCard';
import type { PageProps } from '../shell/pageProps';
import { useDeletion } from '../shell/useDeletion';
import { useLoad } from '../shell/useLoad';
import { listBankAccounts } from './banks';
import { listBudgets } from './budgets';
import { ExpenseDialog, formFromRow, newExpenseForm, type ExpenseForm } from './ExpenseDialog';
import { ExpensesTable } from './ExpensesTable';
import { deleteExpense, listExpenses, type ActualExpense } from './expenses';
import { monthAvailability } from './income';
import { listMembers } from './members';

export function ExpensesPage({ projectId, version, onChange, month: openedOn }: PageProps & { month?: string }) {
  const [month, setMonth] = useState(() => openedOn ?? currentMonth());
  const [search, setSearch] = useState('');
  // null: closed; otherwise what the dialog opens with.
  const [opening, setOpening] = useState<ExpenseForm | null>(null);

  const data = useLoad(
    {
      expenses: () => listExpenses(projectId, month),
      budgets: () => listBudgets(projectId, month),
      accounts: () => listBankAccounts(projectId),
      members: () => listMembers(projectId),
      availability: () => monthAvailability(projectId, month),
    },
    [projectId, version, month],
  );
  // The month's list is read once; a keystroke filters it here, ignoring case and accents.
  const expenses = useMemo(() => {
    const pattern = searchPattern(search);
    return (data.expenses ?? []).filter((row) =>
      matchesSearch(pattern, [row.label, row.note, row.budget_category, row.member_name, ...row.details.map((detail) => detail.label)]),
    );
  }, [data.expenses, search]);
  const availability = data.availability ?? { carryIn: 0, income: 0, expense: 0, available: 0 };
  const total = expenses.reduce((sum, row) => sum + Number(row.amount), 0);

  const saved = () => {
    setOpening(null);
    announce('Dépense enregistrée');
    onChange();
    data.reload();
  };

  const remove = useDeletion({
    question: 'Supprimer cette dépense ?',
    remove: (row: ActualExpense) => deleteExpense(row.id),
    done: 'Dépense supprimée',
    onChange,
  });

  // The rows change only with the list; a dialog keystroke or another list's arrival leaves them alone.
  const table = useMemo(
    () => <ExpensesTable rows={expenses} onEdit={(row) => setOpening(formFromRow(row))} remove={remove} />,
    [expenses, onChange, remove.busy],
  );

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Dépenses réellement effectuées</h3>
            <small class="muted">Chaque saisie met immédiatement à jour le budget mensuel associé.</small>
          </div>
          <button type="button" class="btn" {...NEW_ENTRY_SHORTCUT} onClick={() => setOpening(newExpenseForm(month))}>
            + Nouvelle dépense
          </button>
        </div>
        <div class="toolbar">
          <MonthPicker label="Mois affiché" value={month} onChange={setMonth} />
          <input
            type="search"
            {...SEARCH_SHORTCUT}
            aria-label="Rechercher"
            placeholder="Rechercher…"
            value={search}
            onInput={(event) => setSearch(event.currentTarget.value)}
          />
          <strong class="bad">Total : {formatAriary(total)}</strong>
        </div>
      </section>

      <div class="grid cards">
        <KpiCard label="Report du mois précédent" value={availability.carryIn} />
        <KpiCard label="Revenus du mois" value={availability.income} kind="income" />
        <KpiCard label="Dépenses du mois" value={availability.expense} kind="expense" />
        <KpiCard label="Reste disponible" value={availability.available} kind={availability.available < 0 ? 'expense' : 'income'} />
      </div>

      {table}

      {opening && (
        <ExpenseDialog
          projectId={projectId}
          month={month}
          opening={opening}
          budgets={data.budgets ?? []}
          accounts={data.accounts ?? []}
          members={data.members ?? []}
          close={() => setOpening(null)}
          onSaved={saved}
        />
      )}
    </>
  );
}
