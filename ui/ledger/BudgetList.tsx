// The month's budgets as cards: spent against planned, the progress bar, details and buttons.
import { budgetNatureLabel, formatAriary } from '../lib/helpers';
import { ActionButton, DELETING } from '../shell/ActionButton';
import { EmptyState } from '../shell/EmptyState';
import type { Action } from '../shell/useAction';
import { budgetProgress, type BudgetItem } from './budgets';

function BudgetCard({
  budget,
  onEdit,
  onDelete,
  deleting,
  deletingAny,
}: {
  budget: BudgetItem;
  onEdit: () => void;
  onDelete: () => void;
  deleting: boolean;
  deletingAny: boolean;
}) {
  const spent = Number(budget.spent);
  const planned = Number(budget.planned_amount);
  const rest = planned - spent;
  const progress = budgetProgress(spent, planned, Number(budget.alert_percent));
  return (
    <div class="budget-item">
      <div class="budget-main">
        <div>
          <span class={budget.nature === 'saving' ? 'pill saving' : 'pill expense'}>{budgetNatureLabel(budget.nature)}</span>
          <h4>{budget.category}</h4>
          {budget.nature === 'saving' && (
            <small class="muted">
              Destination : {budget.bank_name ?? '—'} · {budget.account_number ?? '—'}
            </small>
          )}
        </div>
        <div class="budget-amount">
          <strong>
            <span class="amount">{formatAriary(spent)}</span> / <span class="amount">{formatAriary(planned)}</span>
          </strong>
          {budget.nature === 'saving' && rest <= 0 ? (
            // Saving more than planned is a goal reached, not an overspend.
            <span class="saving-done">{rest === 0 ? 'Objectif atteint' : `Objectif dépassé de ${formatAriary(-rest)}`}</span>
          ) : (
            <span class={rest < 0 ? 'bad' : 'ok'}>Reste : {formatAriary(rest)}</span>
          )}
        </div>
      </div>
      <div class="progress">
        <span
          style={{ width: `${progress.width}%`, background: budget.nature === 'saving' && rest <= 0 ? 'var(--income)' : progress.color }}
        />
      </div>
      {budget.details.length > 0 && (
        <div class="detail-chips">
          {budget.details.map((detail) => (
            <span key={detail.id}>
              {detail.label} : {formatAriary(detail.planned_amount)}
            </span>
          ))}
        </div>
      )}
      {budget.note !== '' && <p class="muted">{budget.note}</p>}
      <div>
        <button type="button" class="btn secondary small" onClick={onEdit}>
          Modifier
        </button>{' '}
        <ActionButton cls="btn danger small" busy={deleting} disabled={deletingAny} busyLabel={DELETING} onClick={onDelete}>
          Supprimer
        </ActionButton>
      </div>
    </div>
  );
}

export interface BudgetListProps {
  budgets: BudgetItem[];
  onEdit: (budget: BudgetItem) => void;
  remove: Action<[BudgetItem]>;
}

export function BudgetList({ budgets, onEdit, remove }: BudgetListProps) {
  return (
    <section class="panel budget-list">
      {budgets.length === 0 ? (
        <EmptyState />
      ) : (
        budgets.map((budget) => (
          <BudgetCard
            key={budget.id}
            budget={budget}
            onEdit={() => onEdit(budget)}
            onDelete={() => void remove.run(budget)}
            deleting={remove.runningFor(budget)}
            deletingAny={remove.busy}
          />
        ))
      )}
    </section>
  );
}
