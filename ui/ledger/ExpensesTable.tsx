// The month's expenses, one row each with its details, note and the buttons that change or delete it.
import { Component, createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { expenseNatureLabel, formatAriary, formatDisplayDate } from '../lib/helpers';
import { ActionButton, DELETING } from '../shell/ActionButton';
import { EmptyState } from '../shell/EmptyState';
import { LongTableBody } from '../shell/LongTable';
import type { Action } from '../shell/useAction';
import type { ActualExpense } from './expenses';

export interface ExpensesTableProps {
  rows: readonly ActualExpense[];
  onEdit: (row: ActualExpense) => void;
}

/**
 * The rows' deletion, given by the page around the table: when a deletion starts or ends, only
 * the "Supprimer" buttons are drawn again, not the table, whose drawing measures its rows.
 */
export const ExpenseRemoval = createContext<Action<[ActualExpense]> | null>(null);

function DeleteButton({ row }: { row: ActualExpense }) {
  const remove = useContext(ExpenseRemoval);
  if (!remove) return null;
  return (
    <ActionButton
      cls="btn danger small"
      busy={remove.runningFor(row)}
      disabled={remove.busy}
      busyLabel={DELETING}
      onClick={() => void remove.run(row)}
    >
      Supprimer
    </ActionButton>
  );
}

/** What a row shows of its expense: drawn again only when the expense is another object. */
class ExpenseCells extends Component<{ row: ActualExpense }> {
  shouldComponentUpdate(next: { row: ActualExpense }) {
    return next.row !== this.props.row;
  }

  render() {
    return expenseCells(this.props.row);
  }
}

function expenseCells(row: ActualExpense) {
  return (
    <>
      <td class="date">{formatDisplayDate(row.date)}</td>
      <td>
        <span class={row.nature === 'saving' ? 'pill saving' : 'pill expense'}>{expenseNatureLabel(row.nature)}</span>
      </td>
      <td>
        <strong>{row.label}</strong>
        {row.details.length > 0 && (
          <div class="expense-details">
            {row.details.map((detail) => (
              <small key={detail.id}>
                {detail.label} : {formatAriary(detail.amount)}
              </small>
            ))}
          </div>
        )}
        {row.note && (
          <div>
            <small class="muted">{row.note}</small>
          </div>
        )}
      </td>
      <td class="optional">{row.member_name ?? 'Famille entière'}</td>
      <td>{row.budget_category ?? 'Sans budget'}</td>
      <td class="optional">{row.nature === 'saving' ? `${row.bank_name} · ${row.account_number}` : '—'}</td>
      <td class="num bad">
        <strong>{formatAriary(row.amount)}</strong>
      </td>
    </>
  );
}

export function ExpensesTable({ rows, onEdit }: ExpensesTableProps) {
  return (
    <section class="panel">
      <div class="table-wrap">
        <table>
          <thead>
            <tr>
              <th>Date</th>
              <th>Nature</th>
              <th>Dépense et détails</th>
              <th class="optional">Membre</th>
              <th>Budget associé</th>
              <th class="optional">Destination épargne</th>
              <th class="num">Montant</th>
              <th></th>
            </tr>
          </thead>
          {rows.length === 0 ? (
            <tbody>
              <tr>
                <td colSpan={8}>
                  <EmptyState />
                </td>
              </tr>
            </tbody>
          ) : (
            <LongTableBody
              rows={rows}
              columns={8}
              place="expenses"
              rowKey={(row) => row.id}
              row={(row) => (
                <tr key={row.id}>
                  <ExpenseCells row={row} />
                  <td>
                    <button type="button" class="btn secondary small" onClick={() => onEdit(row)}>
                      Modifier
                    </button>{' '}
                    <DeleteButton row={row} />
                  </td>
                </tr>
              )}
            />
          )}
        </table>
      </div>
    </section>
  );
}
