import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
import { currentMonth, formatAriary } from '../lib/helpers';
import { foldText, searchPattern } from '../lib/search';
import { useKeptRows } from '../shell/keptRows';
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
import { ExpenseRemoval, ExpensesTable } from './ExpensesTable';
import { shownAfter } from './expenseChange';
import {
  deleteExpenseChanging,
  deleteExpenseShowing,
  listExpenses,
  saveExpenseChanging,
  saveExpenseShowing,
  type ActualExpense,
  type ExpenseChange,
  type ExpenseInput,
  type ExpensesShown,
} from './expenses';
import { monthAvailability } from './income';
import { listMembers } from './members';

const byId = (row: ActualExpense) => row.id;

const folded = new WeakMap<ActualExpense, string[]>();

/** The texts a search looks in, folded once per row rather than at each keystroke. */
function searchedTexts(row: ActualExpense): string[] {
  let texts = folded.get(row);
  if (!texts) {
    const shown = [row.label, row.note, row.budget_category, row.member_name, ...row.details.map((detail) => detail.label)];
    folded.set(row, (texts = shown.filter((text): text is string => text != null).map(foldText)));
  }
  return texts;
}

const NONE: ActualExpense[] = [];

// A save or a deletion here is answered, in the same call, with what the page shows next, and
// shown at once; nothing else on screen shows expenses, so the shell is not asked to read again.
export function ExpensesPage({ projectId, version, month: openedOn }: PageProps & { month?: string }) {
  const [month, setMonth] = useState(() => openedOn ?? currentMonth());
  const [search, setSearch] = useState('');
  // null: closed; otherwise what the dialog opens with.
  const [opening, setOpening] = useState<ExpenseForm | null>(null);

  const data = useLoad(
    () => ({
      expenses: () => listExpenses(projectId, month),
      budgets: () => listBudgets(projectId, month),
      accounts: () => listBankAccounts(projectId),
      members: () => listMembers(projectId),
      availability: () => monthAvailability(projectId, month),
    }),
    [projectId, month],
    { reloadOn: [version] },
  );
  // The month's list is read once; a keystroke filters it here, ignoring case and accents. Rows
  // read again unchanged stay the same objects, so that the table draws only what changed.
  const monthRows = useKeptRows(data.expenses ?? NONE, byId);
  const expenses = useMemo(() => {
    const pattern = searchPattern(search);
    if (!pattern) return monthRows;
    return monthRows.filter((row) => searchedTexts(row).some((text) => pattern.test(text)));
  }, [monthRows, search]);
  // The texts are folded once the list is on screen, so that the first keystroke finds them ready.
  useEffect(() => {
    const later = setTimeout(() => monthRows.forEach(searchedTexts), 100);
    return () => clearTimeout(later);
  }, [monthRows]);
  const availability = data.availability ?? { carryIn: 0, income: 0, expense: 0, available: 0 };
  const total = expenses.reduce((sum, row) => sum + Number(row.amount), 0);

  const { showLater } = data;
  // Once the month is on screen, a save or a deletion reads back only what it changed; before
  // that, the whole of what the page shows.
  const loaded = data.expenses !== undefined && data.budgets !== undefined && data.availability !== undefined;
  const showChange = (show: ReturnType<typeof showLater>, changedId: number, change: ExpenseChange) =>
    show((now) => shownAfter(now as ExpensesShown, changedId, month, change));

  // The result, the dialog closing and the notice are drawn together, in one frame.
  const save = async (input: ExpenseInput) => {
    const show = showLater();
    if (loaded) {
      const { id, change } = await saveExpenseChanging(input, month);
      showChange(show, id, change);
    } else {
      show((await saveExpenseShowing(input, month)).shown);
    }
    setOpening(null);
    announce('Dépense enregistrée');
  };

  const remove = useDeletion({
    question: 'Supprimer cette dépense ?',
    remove: async (row: ActualExpense) => {
      const show = showLater();
      if (loaded) showChange(show, row.id, await deleteExpenseChanging(row.id, projectId, month));
      else show(await deleteExpenseShowing(row.id, projectId, month));
    },
    done: 'Dépense supprimée',
    onChange: () => undefined,
  });

  const edit = useCallback((row: ActualExpense) => setOpening(formFromRow(row)), []);
  // The rows change only with the list; a dialog keystroke or another list's arrival leaves them alone.
  const table = useMemo(() => <ExpensesTable rows={expenses} onEdit={edit} />, [expenses, edit]);
  // `remove` is new at each drawing; what the buttons show of it changes with `busy`, what it
  // does with the month and whether the page has read it all.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const removal = useMemo(() => remove, [remove.busy, projectId, month, loaded]);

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

      <ExpenseRemoval.Provider value={removal}>{table}</ExpenseRemoval.Provider>

      {opening && (
        <ExpenseDialog
          projectId={projectId}
          month={month}
          opening={opening}
          budgets={data.budgets ?? []}
          accounts={data.accounts ?? []}
          members={data.members ?? []}
          close={() => setOpening(null)}
          save={save}
        />
      )}
    </>
  );
}
